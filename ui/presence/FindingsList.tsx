import { FindingAnnotation } from "./FindingAnnotation";
import type { Look } from "./look";
import type { Finding } from "./presence-api";
import {
  clockWithSeconds,
  findingWeights,
  NO_LABEL,
  findingPresentText,
  verdict,
  weightSummary,
} from "./presence-format";
import type { Result } from "../backend/result";

interface Props {
  findings: readonly Finding[];
  look: Look;
  /** Without it the list only reads (the door may not annotate). */
  annotate?: (finding: Finding, text: string) => Promise<Result<Finding>>;
  onAnnotated?: (finding: Finding) => void;
  emptyText: string;
}

/** Findings in the order they were made; their figures are shown, never edited. */
export function FindingsList({ findings, look, annotate, onAnnotated, emptyText }: Props) {
  if (findings.length === 0) return <p className="presence-note">{emptyText}</p>;
  return (
    <ol className="presence-findings" aria-label="Feststellungen">
      {findings.map((finding, index) => (
        <li key={finding.id} className="presence-finding" data-testid="finding">
          <div className="presence-finding__head">
            <span className="presence-finding__time">
              {index + 1}. {clockWithSeconds(finding.found_at)} Uhr
            </span>
            <span className="presence-finding__label" data-testid="finding-label">
              {finding.label ?? NO_LABEL}
            </span>
            <span
              className={`presence-verdict presence-verdict--${finding.reached ? "yes" : "no"}`}
            >
              {verdict(finding.reached)}
            </span>
          </div>
          <p className="presence-finding__figures" data-testid="finding-figures">
            {findingPresentText(finding)} anwesend · {finding.required} erforderlich ·{" "}
            {weightSummary(findingWeights(finding))}
          </p>
          {annotate && onAnnotated ? (
            <FindingAnnotation
              finding={finding}
              look={look}
              annotate={annotate}
              onAnnotated={onAnnotated}
            />
          ) : (
            finding.annotation && (
              <p className="presence-annotation__text">Anmerkung: {finding.annotation}</p>
            )
          )}
        </li>
      ))}
    </ol>
  );
}
