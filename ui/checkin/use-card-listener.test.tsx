import { describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { FakeHostBridge, setFallbackHostBridge } from "../host";
import { LEFT_CARD_MS, useCardListener } from "./use-card-listener";

function Screen({
  onCard,
  onUnreadable = () => {},
  onTick = () => {},
}: {
  onCard: (n: string) => void;
  onUnreadable?: () => void;
  onTick?: () => void;
}) {
  const listener = useCardListener({ enabled: true, onCard, onUnreadable, onTick, tickMs: 10_000 });
  return (
    <div>
      <span data-testid="active">{String(listener.active)}</span>
      <button onClick={() => void listener.pause()}>pause</button>
      <button onClick={() => void listener.resume()}>resume</button>
      <button onClick={() => void listener.resume("4711")}>resume, card 4711 left</button>
    </div>
  );
}

/** A bridge whose listener starts wait until the test lets them finish. */
function slowStartBridge() {
  const starts: Array<() => void> = [];
  const bridge = new FakeHostBridge((name) =>
    name === "start_nfc_listener"
      ? new Promise<null>((resolve) => starts.push(() => resolve(null)))
      : null,
  );
  setFallbackHostBridge(bridge);
  return { bridge, finishStart: (i: number) => act(() => Promise.resolve(starts[i]())) };
}

const commands = (bridge: FakeHostBridge) => bridge.calls.map((call) => call.name);

describe("card listener of the session screen", () => {
  it("starts, hands over cards, pauses, resumes and stops with the screen", async () => {
    const bridge = new FakeHostBridge();
    setFallbackHostBridge(bridge);
    const onCard = vi.fn();
    const screen = render(<Screen onCard={onCard} />);
    await act(async () => {});
    expect(bridge.listenerCount("nfc-card-read")).toBe(1);
    expect(screen.getByTestId("active")).toHaveTextContent("true");
    act(() => bridge.emit("nfc-card-read", { member_number: "1001" }));
    expect(onCard).toHaveBeenCalledWith("1001");

    await act(() => Promise.resolve(screen.getByText("pause").click()));
    expect(screen.getByTestId("active")).toHaveTextContent("false");
    act(() => bridge.emit("nfc-card-read", { member_number: "1002" }));
    expect(onCard).toHaveBeenCalledTimes(1);
    await act(() => Promise.resolve(screen.getByText("resume").click()));
    expect(screen.getByTestId("active")).toHaveTextContent("true");
    act(() => bridge.emit("nfc-card-read", { member_number: "1003" }));
    expect(onCard).toHaveBeenLastCalledWith("1003");

    screen.unmount();
    expect(bridge.listenerCount("nfc-card-read")).toBe(0);
    expect(commands(bridge)).toEqual([
      "start_nfc_listener",
      "stop_nfc_listener",
      "start_nfc_listener",
      "stop_nfc_listener",
    ]);
  });

  it("reports unreadable cards unless paused", async () => {
    const bridge = new FakeHostBridge();
    setFallbackHostBridge(bridge);
    const onUnreadable = vi.fn();
    const screen = render(<Screen onCard={() => {}} onUnreadable={onUnreadable} />);
    await act(async () => {});
    act(() => bridge.emit("nfc-card-unreadable", { reason: "leer" }));
    expect(onUnreadable).toHaveBeenCalledTimes(1);
    await act(() => Promise.resolve(screen.getByText("pause").click()));
    act(() => bridge.emit("nfc-card-unreadable", { reason: "leer" }));
    expect(onUnreadable).toHaveBeenCalledTimes(1);
    screen.unmount();
    expect(bridge.listenerCount("nfc-card-unreadable")).toBe(0);
  });

  it("drops the read of a written card left on the reader right after resuming, and no other", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const bridge = new FakeHostBridge();
      setFallbackHostBridge(bridge);
      const onCard = vi.fn();
      const screen = render(<Screen onCard={onCard} />);
      await act(async () => {});
      await act(() => Promise.resolve(screen.getByText("pause").click()));
      await act(() => Promise.resolve(screen.getByText("resume, card 4711 left").click()));
      act(() => bridge.emit("nfc-card-read", { member_number: "4711" }));
      act(() => bridge.emit("nfc-card-read", { member_number: "1001" }));
      expect(onCard.mock.calls).toEqual([["1001"]]);
      await act(() => vi.advanceTimersByTimeAsync(LEFT_CARD_MS));
      act(() => bridge.emit("nfc-card-read", { member_number: "4711" }));
      expect(onCard).toHaveBeenLastCalledWith("4711");
    } finally {
      vi.useRealTimers();
    }
  });

  it("hands cards and ticks to the callbacks of the latest render without restarting", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const bridge = new FakeHostBridge();
      setFallbackHostBridge(bridge);
      const [oldCard, oldTick, newCard, newTick] = [vi.fn(), vi.fn(), vi.fn(), vi.fn()];
      const screen = render(<Screen onCard={oldCard} onTick={oldTick} />);
      await act(async () => {});
      screen.rerender(<Screen onCard={newCard} onTick={newTick} />);
      act(() => bridge.emit("nfc-card-read", { member_number: "3001" }));
      await act(() => vi.advanceTimersByTimeAsync(10_000));
      expect(oldCard).not.toHaveBeenCalled();
      expect(newCard).toHaveBeenCalledWith("3001");
      expect(oldTick).not.toHaveBeenCalled();
      expect(newTick).toHaveBeenCalledTimes(1);
      expect(commands(bridge)).toEqual(["start_nfc_listener"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("undoes a start that completes after the screen was left: no subscription, no timer, listener stopped", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { bridge, finishStart } = slowStartBridge();
      const onTick = vi.fn();
      const screen = render(<Screen onCard={() => {}} onTick={onTick} />);
      screen.unmount();
      await finishStart(0);
      expect(bridge.listenerCount("nfc-card-read")).toBe(0);
      expect(commands(bridge)).toEqual([
        "start_nfc_listener",
        "stop_nfc_listener",
        "stop_nfc_listener",
      ]);
      await act(() => vi.advanceTimersByTimeAsync(30_000));
      expect(onTick).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("does not stop the listener of a screen opened after the one that was left during its start", async () => {
    const { bridge, finishStart } = slowStartBridge();
    const first = render(<Screen onCard={() => {}} />);
    first.unmount();
    const onCard = vi.fn();
    render(<Screen onCard={onCard} />);
    await finishStart(1);
    await finishStart(0);
    expect(commands(bridge)).toEqual([
      "start_nfc_listener",
      "stop_nfc_listener",
      "start_nfc_listener",
    ]);
    expect(bridge.listenerCount("nfc-card-read")).toBe(1);
    act(() => bridge.emit("nfc-card-read", { member_number: "2001" }));
    expect(onCard).toHaveBeenCalledWith("2001");
  });
});
