// How many provisional members wait, in the dashboard's banner and on the pending screen.

function pendingPhrase(count: number): string {
  return `⚠️ ${count} vorläufige${count === 1 ? "s Mitglied" : " Mitglieder"}`;
}

/** Dashboard banner text, or null when nobody waits. */
export function pendingBannerText(count: number): string | null {
  if (count <= 0) return null;
  return `${pendingPhrase(count)} ${count === 1 ? "wartet" : "warten"} auf Bestätigung`;
}

/** Count box of the pending screen, or null for an empty list. */
export function pendingListText(count: number): string | null {
  const banner = pendingBannerText(count);
  return banner && `${banner}.`;
}
