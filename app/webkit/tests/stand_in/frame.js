// A frame inside the stand-in page that tries to reach the app through the top window.
window.top.postMessage({ qnvMessage: { type: 'section', id: 'from-frame' } }, '*');
window.postMessage({ qnvMessage: { type: 'section', id: 'from-frame-self' } }, '*');
