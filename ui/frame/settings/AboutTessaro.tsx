/** The program's licence notes; the postcode table's attribution is required by its licence. */
export function AboutTessaro() {
  return (
    <details className="settings-about">
      <summary>Über Tessaro</summary>
      <p>Tessaro – Mitglieder, Veranstaltungen und Einlass für Vereine und Organisationen.</p>
      <ul>
        <li>Postleitzahlen: © OpenStreetMap-Mitwirkende, ODbL</li>
        <li>Schrift Inter: SIL Open Font License 1.1</li>
      </ul>
    </details>
  );
}
