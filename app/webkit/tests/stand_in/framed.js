// The page again inside a frame of itself (the only address a frame of the scheme may
// load), which then tries to reach the app through the top window and through its own.
window.addEventListener('DOMContentLoaded', () => {
  if (window.top !== window) {
    window.top.postMessage({ qnvMessage: { type: 'section', id: 'from-frame' } }, '*');
    window.postMessage({ qnvMessage: { type: 'section', id: 'from-frame-self' } }, '*');
    window.top.qnvFrameRan = true;
    return;
  }
  const frame = document.createElement('iframe');
  frame.src = 'index.html#frame';
  document.body.appendChild(frame);
});
