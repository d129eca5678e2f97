import { useCallback, useEffect, useLayoutEffect, useState, type RefObject } from "react";
import { visibleRows } from "./visible-rows";

function scrollParentOf(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return null;
}

/** The rows of a long list that lie in (or near) the visible part of its scrolling parent. */
export function useRowWindow(
  anchorRef: RefObject<HTMLElement | null>,
  count: number,
  rowHeight: number,
  overscan = 8,
) {
  const [range, setRange] = useState(() => ({ start: 0, end: Math.min(count, 40) }));

  const measure = useCallback(() => {
    const element = anchorRef.current;
    if (!element) return;
    const scroller = scrollParentOf(element);
    const scrollTop = scroller ? scroller.scrollTop : window.scrollY;
    const viewportHeight = (scroller ? scroller.clientHeight : 0) || window.innerHeight;
    const scrollerTop = scroller ? scroller.getBoundingClientRect().top : 0;
    const listTop = element.getBoundingClientRect().top - scrollerTop + scrollTop;
    const next = visibleRows({ scrollTop, viewportHeight, listTop, rowHeight, count, overscan });
    setRange((current) =>
      current.start === next.start && current.end === next.end ? current : next,
    );
  }, [anchorRef, count, rowHeight, overscan]);

  useLayoutEffect(measure, [measure]);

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

  return range;
}
