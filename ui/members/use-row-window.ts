import { useCallback, useEffect, useLayoutEffect, useState, type RefObject } from "react";
import { visibleRows } from "./visible-rows";

function scrollParentOf(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return null;
}

/** Whether two lists hold the same rows in [start, end) and both end at the same place in it. */
function sameRows(a: readonly unknown[], b: readonly unknown[], start: number, end: number) {
  if (Math.min(a.length, end) !== Math.min(b.length, end)) return false;
  for (let i = start; i < Math.min(b.length, end); i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The rows of a long list that lie in the visible part of its scrolling parent, with
 * `overscan` rows on either side so that scrolling finds them drawn. The first list, and a
 * new list (a keystroke in a search), is drawn with its visible rows only and gets the others
 * after the next frame, so the rows one sees are drawn first and at half the cost.
 *
 * The range follows the scroll position, not the length of the list, which only cuts it: a
 * list that changes with each keystroke is neither measured again nor rendered twice while
 * its top is in view. Scrolled into the list, a change of its length is measured at once, as
 * the browser may have moved the scroll position to fit the shorter list.
 */
export function useRowWindow(
  anchorRef: RefObject<HTMLElement | null>,
  rows: readonly unknown[],
  rowHeight: number,
  overscan = 8,
) {
  const count = rows.length;
  // The visible rows, whatever the length of the list; before the first measurement, as
  // many as the window could show.
  const [range, setRange] = useState(() => ({
    start: 0,
    end: Math.ceil(window.innerHeight / rowHeight),
  }));
  // The list whose rows around the visible ones are drawn (none at first, so that the first
  // frame only has the visible rows to draw); a new list whose rows there are the same ones
  // takes its place at once.
  const [paddedFor, setPaddedFor] = useState<readonly unknown[] | null>(null);
  const start = Math.max(range.start - overscan, 0);
  const end = range.end + overscan;
  let padded = paddedFor === rows;
  if (!padded && paddedFor !== null && sameRows(paddedFor, rows, start, end)) {
    setPaddedFor(rows);
    padded = true;
  }

  const measure = useCallback(() => {
    const element = anchorRef.current;
    if (!element) return;
    const scroller = scrollParentOf(element);
    const scrollTop = scroller ? scroller.scrollTop : window.scrollY;
    const viewportHeight = (scroller ? scroller.clientHeight : 0) || window.innerHeight;
    const scrollerTop = scroller ? scroller.getBoundingClientRect().top : 0;
    const listTop = element.getBoundingClientRect().top - scrollerTop + scrollTop;
    const next = visibleRows({
      scrollTop,
      viewportHeight,
      listTop,
      rowHeight,
      count: Number.POSITIVE_INFINITY,
      overscan: 0,
    });
    setRange((current) =>
      current.start === next.start && current.end === next.end ? current : next,
    );
  }, [anchorRef, rowHeight]);

  useLayoutEffect(measure, [measure]);

  const scrolledIntoList = range.start > 0;
  useLayoutEffect(() => {
    if (scrolledIntoList) measure();
  }, [count, scrolledIntoList, measure]);

  useEffect(() => {
    if (padded) return;
    let timer: number | undefined;
    const frame = window.requestAnimationFrame(() => {
      timer = window.setTimeout(() => setPaddedFor(rows), 0);
    });
    return () => {
      window.cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [rows, padded]);

  useEffect(() => {
    const element = anchorRef.current;
    if (!element) return;
    const target: HTMLElement | Window = scrollParentOf(element) ?? window;
    target.addEventListener("scroll", measure, { passive: true });
    window.addEventListener("resize", measure);
    return () => {
      target.removeEventListener("scroll", measure);
      window.removeEventListener("resize", measure);
    };
  }, [anchorRef, measure]);

  return padded
    ? { start: Math.min(start, count), end: Math.min(end, count) }
    : { start: Math.min(range.start, count), end: Math.min(range.end, count) };
}
