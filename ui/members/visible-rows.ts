// Windowing of the member table: only the rows inside the scrolled viewport (plus a few
// on either side) are rendered, so ten thousand members cost no more than a screenful.

export interface RowWindowInput {
  /** Scroll offset of the scrolling container. */
  scrollTop: number;
  /** Visible height of the scrolling container. */
  viewportHeight: number;
  /** Offset of the first row from the top of the container's scrolled content. */
  listTop: number;
  rowHeight: number;
  count: number;
  overscan: number;
}

/** Rows [start, end) to render. */
export function visibleRows({
  scrollTop,
  viewportHeight,
  listTop,
  rowHeight,
  count,
  overscan,
}: RowWindowInput): { start: number; end: number } {
  if (count === 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor((scrollTop - listTop) / rowHeight);
  const last = Math.ceil((scrollTop - listTop + viewportHeight) / rowHeight);
  const start = Math.min(Math.max(first - overscan, 0), count);
  const end = Math.min(Math.max(last + overscan, 0), count);
  return { start, end: Math.max(start, end) };
}
