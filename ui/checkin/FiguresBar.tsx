import { MEMBER_COUNT_MISSING, stillMissingText } from "../shared/quorum";
import type { QuorumFigures } from "../shared/quorum-progress";

export function FiguresBar({
  figures,
  total,
  offline = false,
}: {
  figures: QuorumFigures;
  total: number;
  /** The figures come from the door's last lists and its waiting movements. */
  offline?: boolean;
}) {
  const { present, presentVoting, required, reached, progress, memberCountMissing } = figures;
  return (
    <section className="kiosk-figures" aria-label="Quorum">
      <div className="kiosk-figures__row">
        <Figure
          label="Anwesend"
          value={present}
          testId="figure-present"
          note={present !== presentVoting ? `(davon ${presentVoting} stimmberechtigt)` : undefined}
        />
        <Figure label="Benötigt" value={required} testId="figure-required" reached={reached} />
        <Figure label="Gesamt" value={total} testId="figure-total" />
        {reached && <span className="kiosk-figures__badge">✅ Quorum erreicht!</span>}
        {offline && (
          <span className="kiosk-figures__offline" data-testid="figures-offline">
            Stand offline
          </span>
        )}
      </div>
      <div
        className="kiosk-progress"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(progress)}
      >
        <div
          className={`kiosk-progress__fill${reached ? " kiosk-progress__fill--reached" : ""}`}
          style={{ width: `${progress}%` }}
        />
      </div>
      {memberCountMissing ? (
        <p className="kiosk-figures__missing" role="status">
          ⚠️ Quorum nicht prüfbar: {MEMBER_COUNT_MISSING}
        </p>
      ) : (
        !reached && (
          <p className="kiosk-figures__missing">{stillMissingText(required - presentVoting)}</p>
        )
      )}
    </section>
  );
}

function Figure({
  label,
  value,
  testId,
  reached,
  note,
}: {
  label: string;
  value: number;
  testId: string;
  reached?: boolean;
  note?: string;
}) {
  return (
    <div className="kiosk-figure">
      <span className="kiosk-figure__label">{label}</span>
      <span
        className={`kiosk-figure__value${reached ? " kiosk-figure__value--reached" : ""}`}
        data-testid={testId}
      >
        {value}
      </span>
      {note && (
        <span className="kiosk-figure__note" data-testid={`${testId}-note`}>
          {note}
        </span>
      )}
    </div>
  );
}
