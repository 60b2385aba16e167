// Dates and the XMP packet.

#include <cstdio>

#include "state.hpp"

namespace morvane::pdfw::detail {

namespace {

// Escaping happens byte by byte into a new string, so an empty input gives an empty result. Tags
// and language codes don't pass through here, only values do.
std::string xml_escape(std::string_view s) {
  std::string out;
  // The bytes must be read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
  // negative, pass the c < 0x20 test below and be dropped.
  for (unsigned char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 has no form for most control characters: they are left out.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += static_cast<char>(c);
    }
  }
  return out;
}

std::string two(unsigned v) {
  char buf[8];
  // The remainder keeps the field at exactly two digits whatever comes in: 7 gives "07", 123 gives
  // "23".
  std::snprintf(buf, sizeof buf, "%02u", v % 100);
  return buf;
}

// Precision ends at the first absent field, so a year and month give "2024-03", and a day without
// a month is ignored.
std::string xmp_date(const Date& d) {
  char buf[8];
  // Capping at 9999 keeps the year to four digits, which fits the buffer; 987 becomes "0987".
  std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(d.year > 9999 ? 9999 : d.year));
  std::string out = buf;
  if (!d.month) return out;
  out += '-' + two(*d.month);
  if (!d.day) return out;
  out += '-' + two(*d.day);
  if (!d.hour) return out;
  // An hour is written with minutes and seconds, absent ones as 00.
  out += 'T' + two(*d.hour) + ':' + two(d.minute.value_or(0)) + ':' + two(d.second.value_or(0));
  if (d.offset_hour) {
    if (*d.offset_hour == 0 && d.offset_minute == 0) {
      out += 'Z';
    } else {
      const int h = *d.offset_hour;
      // The sign is written apart because two() takes an unsigned value: -5 converted directly
      // would wrap and print "91". Offset -5 with 30 minutes gives "-05:30".
      out += h < 0 ? '-' : '+';
      out += two(static_cast<unsigned>(h < 0 ? -h : h)) + ':' + two(d.offset_minute);
    }
  }
  return out;
}

// Only the value is escaped; tag and lang go in as they are, so they must be valid XML already, as
// the literals passed below are.
void alt(std::string& out, std::string_view tag, std::string_view value, std::string_view lang) {
  out += "<" + std::string(tag) + "><rdf:Alt><rdf:li xml:lang=\"" + std::string(lang) + "\">" +
         xml_escape(value) + "</rdf:li></rdf:Alt></" + std::string(tag) + ">\n";
}

// The kind is the RDF container: "Seq" where order matters, as for authors, "Bag" where it
// doesn't.
void list(std::string& out, std::string_view tag, std::string_view kind,
          const std::vector<std::string>& items) {
  out += "<" + std::string(tag) + "><rdf:" + std::string(kind) + ">";
  for (const auto& i : items) out += "<rdf:li>" + xml_escape(i) + "</rdf:li>";
  out += "</rdf:" + std::string(kind) + "></" + std::string(tag) + ">\n";
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) {
    // The test is on the text so far, not the index: {"a", "b"} gives "a, b", but a leading empty
    // item leaves no separator.
    if (!out.empty()) out += ", ";
    out += i;
  }
  return out;
}

}  // namespace

// Same cut-off and defaults as xmp_date, in PDF's form: 5 March 2024, 14:07, offset -5 and 30
// minutes gives D:20240305140700-05'30'.
std::string pdf_date(const Date& d) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(d.year > 9999 ? 9999 : d.year));
  std::string out = "D:";
  out += buf;
  if (d.month) {
    out += two(*d.month);
    if (d.day) {
      out += two(*d.day);
      if (d.hour) {
        out += two(*d.hour) + two(d.minute.value_or(0)) + two(d.second.value_or(0));
        if (d.offset_hour) {
          if (*d.offset_hour == 0 && d.offset_minute == 0) {
            out += 'Z';
          } else {
            const int h = *d.offset_hour;
            out += h < 0 ? '-' : '+';
            out += two(static_cast<unsigned>(h < 0 ? -h : h)) + '\'' + two(d.offset_minute) + '\'';
          }
        }
      }
    }
  }
  return out;
}

std::string xmp_packet(const Metadata& m, bool ua1, std::optional<PdfALevel> pdfa) {
  std::string out =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
      "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n";
  if (ua1)
    out += "<pdfuaid:part xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">1</pdfuaid:part>\n";
  if (pdfa) {
    // "PDF/A-2b" is part 2, conformance B; PDF/A-4 names a revision and, for -4e
    // and -4f, its conformance.
    const std::string_view level = pdfa_name(*pdfa).substr(6);
    out += "<pdfaid:part xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">";
    // The six characters of "PDF/A-" are gone, so "2b" yields part 2 here and conformance B below.
    out += level.substr(0, 1);
    out += "</pdfaid:part>\n";
    // Plain PDF/A-4 leaves just "4", so no conformance element is written.
    if (level.size() > 1) {
      out += "<pdfaid:conformance xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">";
      out += static_cast<char>(level[1] - 'a' + 'A');
      out += "</pdfaid:conformance>\n";
    }
    // This relies on the enumerators' order: a level declared after A4 also gets the revision.
    if (*pdfa >= PdfALevel::A4)
      out += "<pdfaid:rev xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">2020</pdfaid:rev>\n";
  }
  out += "<dc:format>application/pdf</dc:format>\n";
  if (m.title) alt(out, "dc:title", *m.title, "x-default");
  if (!m.authors.empty()) list(out, "dc:creator", "Seq", m.authors);
  if (m.description) alt(out, "dc:description", *m.description, "x-default");
  if (!m.keywords.empty()) {
    list(out, "dc:subject", "Bag", m.keywords);
    // Joined first and escaped after, from the same joined text that info_dict writes, so both
    // places list the keywords alike.
    out += "<pdf:Keywords>" + xml_escape(joined(m.keywords)) + "</pdf:Keywords>\n";
  }
  if (m.language) list(out, "dc:language", "Bag", {*m.language});
  if (m.creator) out += "<xmp:CreatorTool>" + xml_escape(*m.creator) + "</xmp:CreatorTool>\n";
  if (m.creation_date)
    out += "<xmp:CreateDate>" + xmp_date(*m.creation_date) + "</xmp:CreateDate>\n";
  if (m.document_id) {
    out += "<xmpMM:DocumentID>" + xml_escape(*m.document_id) + "</xmpMM:DocumentID>\n";
  }
  out += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return out;
}

// Absent fields get no key. Description is stored as Subject, while language and document_id
// appear in the XMP packet only.
Obj info_dict(const Metadata& m) {
  Dict d;
  if (m.title) d.emplace_back("Title", text(*m.title));
  if (!m.authors.empty()) d.emplace_back("Author", text(joined(m.authors)));
  if (m.description) d.emplace_back("Subject", text(*m.description));
  if (!m.keywords.empty()) d.emplace_back("Keywords", text(joined(m.keywords)));
  if (m.creator) d.emplace_back("Creator", text(*m.creator));
  // A date is plain ASCII, so str() suffices where the other values need text() to choose an
  // encoding.
  if (m.creation_date) d.emplace_back("CreationDate", str(pdf_date(*m.creation_date)));
  return d;
}

}  // namespace morvane::pdfw::detail
