import { act, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { describe, expect, it } from "vitest";
import { useRowWindow } from "./use-row-window";

// jsdom lays nothing out: the list starts at the top of a window of 768 px, so rows of 52 px
// show 15 rows, and 8 more are drawn below them to scroll into.
const VISIBLE = Math.ceil(window.innerHeight / 52);
const PADDED = VISIBLE + 8;

function Rows({ rows }: { rows: readonly object[] }) {
  const body = useRef<HTMLDivElement>(null);
  const { start, end } = useRowWindow(body, rows, 52);
  return <div ref={body} data-testid="range">{`${start}-${end}`}</div>;
}

const list = (count: number) => Array.from({ length: count }, (_, i) => ({ i }));
const range = () => screen.getByTestId("range").textContent;
const nextFrame = () =>
  act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));

describe("the row window of a list that changes with each keystroke", () => {
  it("draws the visible rows first, and after the next frame the ones to scroll into", async () => {
    render(<Rows rows={list(1000)} />);
    expect(range()).toBe(`0-${VISIBLE}`);
    await nextFrame();
    expect(range()).toBe(`0-${PADDED}`);
  });

  it("draws a new list's visible rows at once and the others after the next frame", async () => {
    const { rerender } = render(<Rows rows={list(1000)} />);
    await nextFrame();
    rerender(<Rows rows={list(500)} />);
    expect(range()).toBe(`0-${VISIBLE}`);
    await nextFrame();
    expect(range()).toBe(`0-${PADDED}`);
  });

  it("keeps the rows below when a new list has the same ones there", async () => {
    const first = list(1000);
    const { rerender } = render(<Rows rows={first} />);
    await nextFrame();
    rerender(<Rows rows={first.slice(0, 400)} />);
    expect(range()).toBe(`0-${PADDED}`);
    // a list of the same length whose drawn rows differ is new
    rerender(<Rows rows={[...first.slice(0, 399), { i: -1 }]} />);
    expect(range()).toBe(`0-${PADDED}`);
    rerender(<Rows rows={[{ i: -1 }, ...first.slice(1, 400)]} />);
    expect(range()).toBe(`0-${VISIBLE}`);
    await nextFrame();
    expect(range()).toBe(`0-${PADDED}`);
  });

  it("stops at the end of a short list, however it changes", async () => {
    const { rerender } = render(<Rows rows={list(3)} />);
    expect(range()).toBe("0-3");
    await nextFrame();
    expect(range()).toBe("0-3");
    rerender(<Rows rows={list(20)} />);
    expect(range()).toBe(`0-${VISIBLE}`);
    await nextFrame();
    expect(range()).toBe(`0-${20}`);
    rerender(<Rows rows={[]} />);
    expect(range()).toBe("0-0");
  });
});
