// Screens that confirm, reject, create or delete members announce it, so the sidebar's
// pending badge reads its count again at once instead of at its next 30-second tick.

const PENDING_MEMBERS_CHANGED = "tessaro:pending-members-changed";

export function announcePendingMembersChanged(): void {
  window.dispatchEvent(new Event(PENDING_MEMBERS_CHANGED));
}

export function onPendingMembersChanged(handler: () => void): () => void {
  window.addEventListener(PENDING_MEMBERS_CHANGED, handler);
  return () => window.removeEventListener(PENDING_MEMBERS_CHANGED, handler);
}
