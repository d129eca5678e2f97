/** "1 Mitglied", "3 Mitglieder": a count with the form of its noun that fits it. */
export function countOf(count: number, singular: string, plural: string): string {
  return `${count} ${count === 1 ? singular : plural}`;
}
