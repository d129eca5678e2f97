// The presence curve as an SVG drawing for the printed report: no chart service, so the
// report prints the same at a venue without internet.
import { berlinWallTime } from "../shared/dates";
import { peakPresence, type CurvePoint } from "./presence-curve";

export interface ChartFinding {
  /** Milliseconds since the epoch. */
  at: number;
  reached: boolean;
}

export interface ChartInput {
  points: readonly CurvePoint[];
  required: number;
  findings: readonly ChartFinding[];
  width?: number;
  height?: number;
}

const MARGIN = { top: 12, right: 16, bottom: 28, left: 40 };
const pad = (n: number) => String(n).padStart(2, "0");
const round = (n: number) => Math.round(n * 10) / 10;

/** "19:42" in Berlin time. */
export function berlinClock(at: number): string {
  const t = berlinWallTime(new Date(at));
  return `${pad(t.hour)}:${pad(t.minute)}`;
}

/** Up to five even steps of the count axis, from 0 to at least `top`. */
export function countTicks(top: number): number[] {
  const step = Math.max(1, Math.ceil(top / 4));
  const ticks: number[] = [];
  for (let value = 0; value < top + step; value += step) ticks.push(value);
  return ticks;
}

/**
 * The drawing: the present count as a step line, the required count as a dashed line,
 * each finding as a numbered marker (the report's table lists them with the same
 * numbers). Only numbers and times enter the drawing, so it needs no escaping. Empty
 * without points.
 */
export function presenceChartSvg({
  points,
  required,
  findings,
  width = 680,
  height = 220,
}: ChartInput): string {
  if (points.length === 0) return "";
  const from = points[0].at;
  const to = Math.max(points[points.length - 1].at, from + 60_000);
  const ticks = countTicks(Math.max(peakPresence(points), required, 1));
  const top = ticks[ticks.length - 1];
  const plotWidth = width - MARGIN.left - MARGIN.right;
  const plotHeight = height - MARGIN.top - MARGIN.bottom;
  const x = (at: number) => round(MARGIN.left + ((at - from) / (to - from)) * plotWidth);
  const y = (count: number) => round(MARGIN.top + plotHeight - (count / top) * plotHeight);

  let path = `M${x(points[0].at)},${y(points[0].present)}`;
  for (let i = 1; i < points.length; i++) {
    path += ` H${x(points[i].at)} V${y(points[i].present)}`;
  }
  path += ` H${x(to)}`;

  const axis = ticks
    .map(
      (tick) =>
        `<line x1="${MARGIN.left}" x2="${width - MARGIN.right}" y1="${y(tick)}" y2="${y(tick)}" stroke="#E2E8F0"/>` +
        `<text x="${MARGIN.left - 6}" y="${y(tick) + 4}" text-anchor="end">${tick}</text>`,
    )
    .join("");
  const times =
    `<text x="${x(from)}" y="${height - 8}" text-anchor="start">${berlinClock(from)}</text>` +
    `<text x="${x(to)}" y="${height - 8}" text-anchor="end">${berlinClock(to)}</text>`;
  const requiredLine =
    `<line class="presence-chart__required" x1="${MARGIN.left}" x2="${width - MARGIN.right}" ` +
    `y1="${y(required)}" y2="${y(required)}" stroke="#DC2626" stroke-dasharray="6 4"/>`;
  const markers = findings
    .map((finding, index) => {
      const at = x(Math.min(Math.max(finding.at, from), to));
      const colour = finding.reached ? "#16A34A" : "#DC2626";
      return (
        `<line class="presence-chart__finding" x1="${at}" x2="${at}" y1="${MARGIN.top}" ` +
        `y2="${MARGIN.top + plotHeight}" stroke="${colour}"/>` +
        `<text x="${at + 3}" y="${MARGIN.top + 10}" fill="${colour}">${index + 1}</text>`
      );
    })
    .join("");

  return (
    `<svg class="presence-chart" xmlns="http://www.w3.org/2000/svg" width="${width}" ` +
    `height="${height}" viewBox="0 0 ${width} ${height}" role="img" ` +
    `aria-label="Anwesenheitsverlauf" font-size="10" fill="#64748B">` +
    axis +
    requiredLine +
    `<path class="presence-chart__curve" d="${path}" fill="none" stroke="#2563EB" stroke-width="2"/>` +
    markers +
    times +
    `</svg>`
  );
}
