// The connection probe announces when the backend answers again after it was unreachable,
// so that screens showing a failed load fetch it again without the user asking.

const CONNECTION_RESTORED = "tessaro:connection-restored";

export function announceConnectionRestored(): void {
  window.dispatchEvent(new Event(CONNECTION_RESTORED));
}

export function onConnectionRestored(handler: () => void): () => void {
  window.addEventListener(CONNECTION_RESTORED, handler);
  return () => window.removeEventListener(CONNECTION_RESTORED, handler);
}
