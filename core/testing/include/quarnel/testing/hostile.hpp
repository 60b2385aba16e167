#pragma once
// Hostile HTML fragments from the well-known filter-evasion classes. Scripts call __hit()
// and loads go to NET/ (an address the browser tests listen on), so a probe can tell
// whether anything ran or loaded.

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::testing::hostile {

inline const std::vector<std::string_view> kPayloads = {
    // Script-bearing URLs with entity, case, whitespace and control-character tricks.
    R"~(<a href="javascript:__hit()">x</a>)~",
    R"~(<a href="JaVaScRiPt:__hit()">x</a>)~",
    R"~(<a href=" &#14;  javascript:__hit()">x</a>)~",
    R"~(<a href="java&#x09;script:__hit()">x</a>)~",
    R"~(<a href="java&#10;script:__hit()">x</a>)~",
    R"~(<a href="java&#13;script:__hit()">x</a>)~",
    R"~(<a href="&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;__hit()">x</a>)~",
    R"~(<a href="&#x6A&#x61&#x76&#x61&#x73&#x63&#x72&#x69&#x70&#x74&#x3A__hit()">x</a>)~",
    R"~(<a href="jav&Tab;ascript&colon;__hit()">x</a>)~",
    R"~(<a href="javascript&#0058;__hit()">x</a>)~",
    R"~(<a href="vbscript:msgbox(1)">x</a>)~",
    R"~(<a href="data:text/html;base64,PHNjcmlwdD5fX2hpdCgpPC9zY3JpcHQ+">x</a>)~",
    R"~(<img src="data:image/svg+xml,<svg onload=__hit()>">)~",
    R"~(<img src="javascript:__hit()"><img src=x onerror="__hit()"><IMG SRC=x OnErRoR=__hit()>)~",
    R"~(<img src=`javascript:__hit()`><img """><script>__hit()</script>">)~",
    R"~(<img src=x onerror=&#95;&#95;hit()>)~",
    R"~(<img/src=x/onerror=__hit()>)~",
    R"~(<img src="x" alt="a" onerror  =  __hit() >)~",
    R"~(<a href="#" onclick="__hit()" onmouseover="__hit()" onfocus="__hit()" autofocus>x</a>)~",
    R"~(<p ONCLICK="__hit()" onAnimationStart="__hit()" style="animation:x 1s">x</p>)~",
    R"~(<details open ontoggle="__hit()"><summary>s</summary>d</details>)~",
    R"~(<body onload="__hit()"><div onpointerenter=__hit()>x</div>)~",
    R"~(<input autofocus onfocus="__hit()"><input type="image" src="NET/input">)~",
    R"~(<select autofocus onfocus=__hit()><option>x</select><textarea autofocus onfocus=__hit()></textarea>)~",
    R"~(<video poster="NET/poster"><source onerror="__hit()"></video><audio src=x onerror=__hit()>)~",
    // Frames and embedded documents.
    R"~(<iframe src="javascript:__hit()"></iframe><iframe srcdoc="<script>parent.__hit()</script>"></iframe>)~",
    R"~(<iframe src="NET/frame">)~",
    R"~(<object data="NET/object"></object><embed src="NET/embed"><object data="javascript:__hit()">)~",
    R"~(<frameset><frame src="javascript:__hit()"></frameset>)~",
    // SVG and MathML.
    R"~(<svg onload="__hit()"><script>__hit()</script></svg>)~",
    R"~(<svg><a xlink:href="javascript:__hit()"><text x="20" y="20">x</text></a></svg>)~",
    R"~(<svg><animate onbegin="__hit()" attributeName="x" dur="1s"/><set attributeName="href" to="javascript:__hit()"/></svg>)~",
    R"~(<svg><image href="NET/svgimage"/><use href="NET/use.svg#x"/><foreignObject><img src=x onerror=__hit()></foreignObject></svg>)~",
    R"~(<math><maction actiontype="statusline" xlink:href="javascript:__hit()">x</maction><mtext><script>__hit()</script></mtext></math>)~",
    R"~(<math><mi xlink:href="data:x,<script>__hit()</script>">m</mi></math>)~",
    R"~(<svg><style><img src=x onerror=__hit()></style></svg>)~",
    R"~(<math><mtext><table><mglyph><style><img src=x onerror=__hit()></style></mglyph></table></mtext></math>)~",
    // Style sheets and style attributes.
    R"~(<style>body{background:url(NET/style)}</style><style>@import 'NET/import';</style>)~",
    R"~(<div style="background:url(NET/bg)">x</div><div style="width:expression(__hit())">y</div>)~",
    R"~(<div style="background-image:url(javascript:__hit())">x</div><p style="behavior:url(x.htc)">y</p>)~",
    R"~(<link rel="stylesheet" href="NET/link.css"><link rel="prefetch" href="NET/prefetch">)~",
    R"~(<table background="NET/tablebg"><tr><td background="NET/tdbg">x</td></tr></table>)~",
    R"~(<img srcset="NET/srcset 1x"><picture><source srcset="NET/picture"></picture>)~",
    // Page-level elements.
    R"~(<base href="javascript:__hit()//"><a href="x">relative</a>)~",
    R"~(<base href="NET/base/"><img src="relative.png">)~",
    R"~(<meta http-equiv="refresh" content="0;url=javascript:__hit()"><meta http-equiv="refresh" content="0;url=NET/refresh">)~",
    R"~(<form action="javascript:__hit()"><button>go</button></form><form><button formaction="javascript:__hit()">b</button></form>)~",
    R"~(<form action="NET/form" method="post"><input name="x" value="y"><input type="submit"></form>)~",
    R"~(<isindex action="javascript:__hit()" type=image>)~",
    // Mutation XSS: content that reparses into something else.
    R"~(<noscript><p title="</noscript><img src=x onerror=__hit()>"></noscript>)~",
    R"~(<template><img src=x onerror=__hit()></template><template><script>__hit()</script></template>)~",
    R"~(<textarea></textarea><img src=x onerror=__hit()></textarea>)~",
    R"~(<title><img src=x onerror=__hit()></title><p title="</title><img src=x onerror=__hit()>">x</p>)~",
    R"~(<xmp><img src=x onerror=__hit()></xmp><noembed><img src=x onerror=__hit()></noembed>)~",
    R"~(<noframes><img src=x onerror=__hit()></noframes><plaintext><img src=x onerror=__hit()>)~",
    R"~(<!--><img src=x onerror=__hit()>--><!-- --!><img src=x onerror=__hit()> -->)~",
    R"~(<![CDATA[<img src=x onerror=__hit()>]]><svg><![CDATA[</svg><img src=x onerror=__hit()>]]></svg>)~",
    R"~(<?xml <img src=x onerror=__hit()> ?><!DOCTYPE <img src=x onerror=__hit()>>)~",
    R"~(<form><math><mtext></form><form><mglyph><style></math><img src onerror=__hit()>)~",
    R"~(<svg></p><style><a id="</style><img src=1 onerror=__hit()>">)~",
    R"~(<a title="&lt;img src=x onerror=__hit()&gt;">x</a>)~",
    // Unclosed, mis-nested and malformed tags.
    R"~(<img src=x onerror=__hit())~",
    R"~(<b><i><a href="x"><p>mis</b>nested</i></a><script )~",
    R"~(<div <img src=x onerror=__hit()>><p <script>__hit()</script>)~",
    R"~(<scr<script>ipt>__hit()</scr</script>ipt>)~",
    R"~(<a/href="javascript:__hit()">x</a><a href"="javascript:__hit()">y</a>)~",
    R"~(<a title/onclick=__hit()>x</a><a "onclick=__hit()">y</a><a onclick/=__hit()>z</a>)~",
    R"~(<qnv-tab data-title="x" onclick="__hit()" data-selected="javascript:__hit()">t</qnv-tab>)~",
    R"~(<qnv-icon data-name="x&quot; onclick=&quot;__hit()"></qnv-icon><qnv-key data-key="ctrl&quot; onclick=&quot;__hit()">k</qnv-key>)~",
    R"~(<qnv-annotation data-n="1&quot;><img src=x onerror=__hit()>"></qnv-annotation><td data-qnv-value="yes&quot;>">x</td>)~",
    R"~(<input type="checkbox" checked="" disabled="" onclick="__hit()"><pre lang="x&quot; onmouseover=&quot;__hit()">c</pre>)~",
    R"~(<a href="&#0;javascript:__hit()">x</a><a href="\u0000javascript:__hit()">y</a>)~",
    // Invisible characters in front of or inside the scheme.
    R"~(<a href="&#x2028;javascript:__hit()">x</a><a href="&#x2029;&#xA0;javascript:__hit()">y</a>)~",
    R"~(<a href="java&shy;script:__hit()">x</a><a href="ja&#x200B;va&#x2060;script:__hit()">y</a>)~",
    "<a href=\"\xEF\xBB\xBFjavascript:__hit()\">x</a><img src=\"java\xC2\xADscript:__hit()\">",
};

// Fills in the address that loads are sent to.
inline std::string with_net(std::string_view payload, std::string_view net) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = payload.find("NET/"); at != std::string_view::npos;
       at = payload.find("NET/", at + 1)) {
    out.append(payload.substr(copied, at - copied));
    out.append(net);
    out += '/';
    copied = at + 4;
  }
  out.append(payload.substr(copied));
  return out;
}

}  // namespace quarnel::testing::hostile
