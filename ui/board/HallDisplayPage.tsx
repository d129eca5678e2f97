import { useEffect, useState } from "react";
import { NO_CONNECTION_MESSAGE } from "../backend/errors";
import { CodeEntryPanel } from "../checkin/CodeEntryPanel";
import { useKioskClientFactory } from "../checkin/kiosk-client";
import { formatBerlinDateTime } from "../shared/dates";
import { loadBoardFigures, type BoardAnswer, type BoardFigures } from "./board-api";
import {
  BOARD_ENDED,
  BOARD_ENTRY_FAILURE,
  BOARD_FAILED,
  BOARD_THROTTLED,
  boardView,
} from "./board-view";
import "../checkin/kiosk.css";
import "./hall-display.css";

export const BOARD_REFRESH_MS = 5000;

interface BoardCodes {
  boardId: string;
  boardPin: string;
}

function entryMessage(answer: BoardAnswer): string {
  switch (answer.kind) {
    case "not_found":
      return BOARD_ENTRY_FAILURE;
    case "throttled":
      return BOARD_THROTTLED;
    case "unreachable":
      return NO_CONNECTION_MESSAGE;
    default:
      return BOARD_FAILED;
  }
}

/** The hall display for the projector: asks for the board codes, then shows the figures. */
export function HallDisplayPage() {
  const [opened, setOpened] = useState<{ codes: BoardCodes; figures: BoardFigures } | null>(null);
  return opened ? (
    <BoardScreen codes={opened.codes} initial={opened.figures} onLeave={() => setOpened(null)} />
  ) : (
    <BoardEntry onOpen={(codes, figures) => setOpened({ codes, figures })} />
  );
}

function BoardEntry({ onOpen }: { onOpen: (codes: BoardCodes, figures: BoardFigures) => void }) {
  const client = useKioskClientFactory()(null);
  const [boardId, setBoardId] = useState("");
  const [boardPin, setBoardPin] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  async function open() {
    if (busy || boardId === "" || boardPin === "") return;
    setBusy(true);
    setError("");
    const answer = await loadBoardFigures(client, boardId, boardPin);
    setBusy(false);
    if (answer.kind !== "figures") {
      setError(entryMessage(answer));
      return;
    }
    // A projector shows the page without the window around it, where the engine allows it.
    document.documentElement.requestFullscreen?.().catch(() => {});
    onOpen({ boardId, boardPin }, answer.figures);
  }

  return (
    <CodeEntryPanel
      title="Saalanzeige"
      subtitle="Anwesenheit und Beschlussfähigkeit für den Saal"
      idLabel="Anzeige-ID"
      pinLabel="Anzeige-PIN"
      submitLabel="Anzeige starten"
      codeId={boardId}
      pin={boardPin}
      busy={busy}
      error={error}
      onCodeIdChange={setBoardId}
      onPinChange={setBoardPin}
      onSubmit={() => void open()}
    />
  );
}

function BoardScreen({
  codes,
  initial,
  onLeave,
}: {
  codes: BoardCodes;
  initial: BoardFigures;
  onLeave: () => void;
}) {
  const client = useKioskClientFactory()(null);
  const [figures, setFigures] = useState(initial);
  const [updatedAt, setUpdatedAt] = useState(() => new Date());
  const [problem, setProblem] = useState<string | null>(null);
  const [ended, setEnded] = useState(false);

  useEffect(() => {
    if (ended) return;
    let ignore = false;
    const timer = window.setInterval(() => {
      void loadBoardFigures(client, codes.boardId, codes.boardPin).then((answer) => {
        if (ignore) return;
        if (answer.kind === "figures") {
          setFigures(answer.figures);
          setUpdatedAt(new Date());
          setProblem(null);
        } else if (answer.kind === "not_found") {
          setEnded(true);
        } else {
          setProblem(answer.kind === "unreachable" ? NO_CONNECTION_MESSAGE : BOARD_FAILED);
        }
      });
    }, BOARD_REFRESH_MS);
    return () => {
      ignore = true;
      window.clearInterval(timer);
    };
  }, [client, codes, ended]);

  function leave() {
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => {});
    onLeave();
  }

  const view = boardView(figures);
  return (
    <div className={`kiosk-page hall-display${view.reached ? " hall-display--reached" : ""}`}>
      <button
        type="button"
        className="kiosk-button kiosk-button--ghost hall-display__leave"
        onClick={leave}
      >
        Beenden
      </button>
      <h1 className="hall-display__name">{view.name}</h1>
      {ended ? (
        <p className="hall-display__ended" role="status">
          {BOARD_ENDED}
        </p>
      ) : (
        <>
          <div className="hall-display__figures">
            <div className="hall-display__figure">
              <span className="hall-display__value" data-testid="board-present">
                {view.present}
              </span>
              <span className="hall-display__label">Anwesend</span>
              {view.presentNote && (
                <span className="hall-display__note" data-testid="board-present-note">
                  {view.presentNote}
                </span>
              )}
            </div>
            <div className="hall-display__figure">
              <span className="hall-display__value" data-testid="board-required">
                {view.required}
              </span>
              <span className="hall-display__label">Erforderlich</span>
            </div>
          </div>
          <div
            className="hall-display__bar"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(view.progress)}
          >
            <div className="hall-display__fill" style={{ width: `${view.progress}%` }} />
          </div>
          <p className="hall-display__state" data-testid="board-state">
            {view.state}
          </p>
          {view.finding && <p className="hall-display__finding">{view.finding}</p>}
        </>
      )}
      <p className="hall-display__footer">
        {problem ? `${problem} Stand: ${formatBerlinDateTime(updatedAt)}` : null}
      </p>
    </div>
  );
}
