import { useCallback, useEffect, useMemo } from "react";
import { useNavigate } from "react-router-dom";
import { useBackend } from "../backend/backend-context";
import { useOrganization } from "../backend/organization-state";
import { useLatestRequest } from "../backend/use-latest-request";
import { pendingBannerText } from "../shared/pending-text";
import { ErrorBanner } from "../kit/ErrorBanner";
import { loadFigures, loadRankingRows, type RunningEventFigures } from "./dashboard-api";
import { MEMBER_COUNT_MISSING } from "../shared/quorum";
import { allPresentNote, attendanceBarColor, runningCountText } from "./figures";
import { barPercent, buildRanking, type RankingEntry } from "./ranking";
import "./dashboard.css";

export const LIVE_REFRESH_MS = 10_000;

const PLACE_BADGES = [
  { text: "🥇", background: "#FEF3C7" },
  { text: "🥈", background: "#F1F5F9" },
  { text: "🥉", background: "#FEF3C7" },
];
const RANKING_EMPTY_TEXTS = {
  loading: "Laden...",
  failed: "Das Ranking konnte nicht geladen werden.",
  loaded: "Noch keine Check-In Daten vorhanden.",
};
const BAR_COLORS = ["#D97706", "#64748B", "#B45309"];
const OTHER_BAR_COLOR = "#2563EB";

function RunningEventCard({ event, onOpen }: { event: RunningEventFigures; onOpen: () => void }) {
  const { figures } = event;
  const note = allPresentNote(figures);
  return (
    <button type="button" className="running-card" onClick={onOpen}>
      <div className="running-card__top">
        <div>
          <div className="running-card__label">🟢 LÄUFT GERADE</div>
          <div className="running-card__name">{event.name}</div>
        </div>
        <div className="running-card__figures">
          <div className="running-card__caption">Anwesend</div>
          <div className="running-card__count" data-testid="running-count">
            {runningCountText(figures)}
          </div>
          {note && <div className="running-card__caption">{note}</div>}
        </div>
      </div>
      <div className="running-card__track">
        <div
          className="running-card__bar"
          data-testid="running-bar"
          style={{
            width: `${figures.progress}%`,
            background: attendanceBarColor(figures),
          }}
        />
      </div>
      {figures.memberCountMissing && (
        <p className="running-card__warning" role="status">
          ⚠️ {MEMBER_COUNT_MISSING}
        </p>
      )}
    </button>
  );
}

function Tile({
  caption,
  value,
  icon,
  color,
  onOpen,
}: {
  caption: string;
  value: number | undefined;
  icon: string;
  color: string;
  onOpen: () => void;
}) {
  return (
    <button type="button" className="card tile" onClick={onOpen}>
      <div>
        <div className="tile__caption">{caption}</div>
        <div className="tile__value" style={{ color }}>
          {value ?? "–"}
        </div>
      </div>
      <div className="tile__icon" aria-hidden="true">
        {icon}
      </div>
    </button>
  );
}

function Ranking({
  entries,
  state,
}: {
  entries: RankingEntry[];
  state: "loading" | "failed" | "loaded";
}) {
  const leader = entries[0]?.attendance_count ?? 0;
  return (
    <section className="card ranking" aria-label="Anwesenheits-Ranking">
      <h2 className="card__title">🏆 Anwesenheits-Ranking</h2>
      {entries.length === 0 ? (
        <p className="ranking__empty">{RANKING_EMPTY_TEXTS[state]}</p>
      ) : (
        <ol className="ranking__list">
          {entries.map((entry, index) => {
            const badge = PLACE_BADGES[index];
            return (
              <li key={entry.id} className="ranking__line">
                <span
                  className={badge ? "ranking__badge" : "ranking__badge ranking__badge--plain"}
                  style={{ background: badge?.background ?? "#F8FAFC" }}
                >
                  {badge?.text ?? index + 1}
                </span>
                <span className="ranking__who">
                  <span className="ranking__name">
                    {entry.first_name} {entry.last_name}
                  </span>
                  <span className="ranking__category">{entry.category_name}</span>
                </span>
                <span className="ranking__track">
                  <span
                    className="ranking__bar"
                    style={{
                      width: `${barPercent(entry.attendance_count, leader)}%`,
                      background: BAR_COLORS[index] ?? OTHER_BAR_COLOR,
                    }}
                  />
                </span>
                <span className="ranking__count">{entry.attendance_count}</span>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}

export function DashboardScreen() {
  const client = useBackend();
  const navigate = useNavigate();
  const { organization } = useOrganization();
  const organizationId = organization?.id ?? null;

  const figuresRequest = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadFigures(client, id), [client]),
  );
  const rankingRequest = useLatestRequest(
    organizationId,
    useCallback((id: string, signal: AbortSignal) => loadRankingRows(client, id, signal), [client]),
  );
  const figures = figuresRequest.data;
  const ranking = useMemo(
    () =>
      rankingRequest.data
        ? buildRanking(rankingRequest.data.members, rankingRequest.data.checkins)
        : [],
    [rankingRequest.data],
  );
  const loading = figures === null && figuresRequest.failure === null;
  // An empty ranking says "no check-ins" only once the backend has said so.
  const rankingState = rankingRequest.failure
    ? "failed"
    : rankingRequest.loading
      ? "loading"
      : "loaded";
  const error = figuresRequest.failure?.message ?? rankingRequest.failure?.message ?? null;
  const { reload: reloadFigures } = figuresRequest;
  const { reload: reloadRanking } = rankingRequest;
  const loadAll = useCallback(() => {
    reloadFigures();
    reloadRanking();
  }, [reloadFigures, reloadRanking]);

  // The figures follow the door: every 10 s while a meeting runs, and whenever the window
  // comes back into focus (a meeting may have started meanwhile).
  const meetingRuns = Boolean(figures?.runningEvent);
  useEffect(() => {
    window.addEventListener("focus", loadAll);
    const timer = meetingRuns ? window.setInterval(loadAll, LIVE_REFRESH_MS) : undefined;
    return () => {
      window.removeEventListener("focus", loadAll);
      window.clearInterval(timer);
    };
  }, [meetingRuns, loadAll]);

  const banner = figures ? pendingBannerText(figures.pendingCount) : null;

  return (
    <section className="dashboard">
      <header className="dashboard__header">
        <h1 className="page-title">Dashboard</h1>
        <p className="page-subtitle">{organization?.name}</p>
      </header>

      <ErrorBanner message={error} onRetry={loadAll} />

      {loading ? (
        <div className="dashboard__loading">Laden...</div>
      ) : (
        <>
          {banner && (
            <button
              type="button"
              className="pending-notice pending-banner"
              onClick={() => void navigate("/members/pending")}
            >
              <span>{banner}</span>
              <span className="pending-banner__action">→ Jetzt prüfen</span>
            </button>
          )}
          {figures?.runningEvent && (
            <RunningEventCard
              event={figures.runningEvent}
              onOpen={() => void navigate("/events")}
            />
          )}
          <div className="tiles">
            <Tile
              caption="Bestätigte Mitglieder"
              value={figures?.memberCount}
              icon="👥"
              color="#2563EB"
              onOpen={() => void navigate("/members")}
            />
            <Tile
              caption="Veranstaltungen gesamt"
              value={figures?.eventCount}
              icon="📅"
              color="#16A34A"
              onOpen={() => void navigate("/events")}
            />
            <Tile
              caption="Beendete Events"
              value={figures?.finishedEventCount}
              icon="✅"
              color="#64748B"
              onOpen={() => void navigate("/events")}
            />
          </div>
          <Ranking entries={ranking} state={rankingState} />
        </>
      )}
    </section>
  );
}
