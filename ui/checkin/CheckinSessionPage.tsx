import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Navigate, useNavigate, useParams } from "react-router-dom";
import { quorumFigures } from "../shared/quorum-progress";
import { presenceOf } from "../shared/quorum";
import { AttendanceList } from "./AttendanceList";
import { FiguresBar } from "./FiguresBar";
import { translateBackendError } from "../backend/errors";
import {
  bannerForToggle,
  bannerText,
  failureReason,
  personName,
  UNREADABLE_CARD,
  type CardBanner,
} from "./card-banner";
import { CardWriteOverlay } from "./CardWriteOverlay";
import { DemoCardPanel } from "./DemoCardPanel";
import { DoorFindings } from "./DoorFindings";
import { loadCategories, loadMembers, toggleCheckin, type ToggleSource } from "./checkin-api";
import { forgetHandover, readHandover } from "./handover";
import { useKioskClientFactory } from "./kiosk-client";
import { MemberDialog } from "./MemberDialog";
import { ProvisionalMemberForm } from "./ProvisionalMemberForm";
import { acceptRead, type AcceptedRead } from "./repeat-filter";
import type { CategoryRow, CheckinEvent, KioskAccess, MemberEntry } from "./types";
import { useCheckins } from "./use-checkins";
import { useCardListener } from "./use-card-listener";
import { readerStateLine } from "./reader-state";
import { useReaderCheck } from "./use-reader-check";
import { useProvisionalMember } from "./use-provisional-member";
import { useReplacementCard } from "./use-replacement-card";
import { useTimers } from "./use-timers";
import { useOfflineDoor } from "./use-offline-door";
import { localCheckins, nextDirection } from "./offline-rules";
import { OfflineStrips } from "./OfflineStrips";
import "./kiosk.css";

export const CHECKIN_RELOAD_MS = 10_000;
const BANNER_MS = 3_000;
const CREATED_BANNER_MS = 5_000;

/** The session route: opens only for the event the entry screen handed over. */
export function CheckinSessionPage() {
  const { eventId } = useParams();
  const handover = useMemo(() => readHandover(eventId), [eventId]);
  if (!handover) return <Navigate to="/checkin" replace />;
  return <KioskSession key={handover.event.id} event={handover.event} access={handover.access} />;
}

type ManualStrip =
  { action: "in" | "out"; name: string; offline?: boolean } | { action: "failure"; text: string };

export const LOAD_FAILED = "Die Daten des Einlasses konnten nicht geladen werden.";
export const NO_MEMBER_NUMBER = "Mitglied hat keine Mitgliedsnummer.";
export const UNKNOWN_OFFLINE = "Mitglied nicht in der Liste dieses Einlasses";
export const NEW_MEMBER_OFFLINE =
  "Neue Mitglieder brauchen eine Mitgliedsnummer vom Server: lege sie an, sobald die Verbindung zurück ist.";

function manualStripText(strip: ManualStrip): string {
  switch (strip.action) {
    case "in":
      return `✅ Eingecheckt${strip.offline ? " (offline)" : ""}: ${strip.name}`;
    case "out":
      return `↩️ Ausgecheckt${strip.offline ? " (offline)" : ""}: ${strip.name}`;
    case "failure":
      return `⚠️ ${strip.text}`;
  }
}

// Each feedback line stays for its full time: a timer removes only the line it was set
// for, so a quick second card cannot cut the warning about the first one short.
function clearIfShown<T>(set: (update: (current: T | null) => T | null) => void, shown: T) {
  set((current) => (current === shown ? null : current));
}

function KioskSession({ event, access }: { event: CheckinEvent; access: KioskAccess }) {
  const navigate = useNavigate();
  const kioskClient = useKioskClientFactory();
  const client = useMemo(() => kioskClient({ doorKey: access.doorKey }), [kioskClient, access]);
  const later = useTimers();

  const [loading, setLoading] = useState(true);
  const [members, setMembers] = useState<MemberEntry[] | null>(null);
  const [categories, setCategories] = useState<CategoryRow[]>([]);
  const [listsError, setListsError] = useState<string | null>(null);
  const {
    checkins,
    loaded: checkinsLoaded,
    error: checkinsError,
    load: reloadCheckins,
  } = useCheckins(client, event.id);
  const [cardBanner, setCardBanner] = useState<CardBanner | null>(null);
  const [manualStrip, setManualStrip] = useState<ManualStrip | null>(null);
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<MemberEntry | null>(null);
  const [busyMemberId, setBusyMemberId] = useState<string | null>(null);
  const busyMember = useRef<string | null>(null);
  const lastRead = useRef<AcceptedRead | null>(null);

  // A failed load shows its reason with a retry, never an empty list or zero figures.
  const loadLists = useCallback(
    async (isLeft: () => boolean = () => false) => {
      const [memberRows, , categoryRows] = await Promise.all([
        loadMembers(client, event.id),
        reloadCheckins(),
        loadCategories(client, event.id),
      ]);
      if (isLeft()) return;
      if (memberRows.ok) setMembers(memberRows.data);
      if (categoryRows.ok) setCategories(categoryRows.data);
      const failure = [memberRows, categoryRows].find((rows) => !rows.ok)?.error;
      setListsError(failure ? translateBackendError(failure, LOAD_FAILED) : null);
      setLoading(false);
    },
    [client, event.id, reloadCheckins],
  );

  useEffect(() => {
    let left = false;
    void Promise.resolve().then(() => loadLists(() => left));
    return () => {
      left = true;
    };
  }, [loadLists]);

  const offlineDoor = useOfflineDoor(client, event.id, () => void loadLists());
  const { offline, goOffline, record: recordOffline, send: sendJournal } = offlineDoor;
  // The door shows what it knows: the last loaded check-ins with its waiting movements.
  const shownCheckins = useMemo(
    () =>
      offlineDoor.waiting.length === 0
        ? checkins
        : localCheckins(checkins, offlineDoor.waiting, members ?? [], event.id),
    [checkins, offlineDoor.waiting, members, event.id],
  );
  const shown = useRef({ checkins: shownCheckins, members, offline });
  useEffect(() => {
    shown.current = { checkins: shownCheckins, members, offline };
  }, [shownCheckins, members, offline]);

  const loadProblem = offline
    ? null
    : (listsError ?? (checkinsError ? translateBackendError(checkinsError, LOAD_FAILED) : null));

  // Offline the door toggles against what it shows and writes the movement to its journal
  // before it says so.
  const toggleOffline = useCallback(
    async (memberNumber: string, source: ToggleSource): Promise<CardBanner> => {
      const member = (shown.current.members ?? []).find((m) => m.memberNumber === memberNumber);
      if (!member)
        return { action: "failure", name: `Karte ${memberNumber}`, reason: UNKNOWN_OFFLINE };
      const direction = nextDirection(shown.current.checkins, member.id);
      const problem = await recordOffline({ memberNumber, direction, source });
      const name = `${member.firstName} ${member.lastName}`;
      if (problem !== "") return { action: "failure", name, reason: problem };
      return { action: direction, name, offline: true };
    },
    [recordOffline],
  );

  const toggleByCard = useCallback(
    async (memberNumber: string) => {
      let banner: CardBanner;
      if (shown.current.offline) {
        banner = await toggleOffline(memberNumber, "card");
      } else {
        const outcome = await toggleCheckin(client, event.id, memberNumber, "card");
        if (!outcome.ok && outcome.unreachable) {
          goOffline();
          banner = await toggleOffline(memberNumber, "card");
        } else {
          banner = bannerForToggle(memberNumber, outcome);
        }
      }
      setCardBanner(banner);
      later(() => clearIfShown(setCardBanner, banner), BANNER_MS);
      if (banner.action !== "failure" && !shown.current.offline) await reloadCheckins();
    },
    [client, event.id, later, reloadCheckins, goOffline, toggleOffline],
  );

  // Each reload tells whether the server answers again; then the journal goes out.
  const reloadAndSend = useCallback(async () => {
    const rows = await reloadCheckins();
    if (rows && shown.current.offline) await sendJournal();
  }, [reloadCheckins, sendJournal]);

  const onCard = useCallback(
    (raw: string) => {
      const memberNumber = raw.trim();
      if (memberNumber === "") return;
      const accepted = acceptRead(lastRead.current, memberNumber, Date.now());
      if (!accepted) return;
      lastRead.current = accepted;
      void toggleByCard(memberNumber);
    },
    [toggleByCard],
  );

  const showUnreadable = useCallback(() => {
    setCardBanner(UNREADABLE_CARD);
    later(() => clearIfShown(setCardBanner, UNREADABLE_CARD), BANNER_MS);
  }, [later]);

  const listener = useCardListener({
    enabled: !loading,
    onCard,
    onUnreadable: showUnreadable,
    onTick: () => void reloadAndSend(),
    tickMs: CHECKIN_RELOAD_MS,
  });

  const reader = useReaderCheck(!loading);
  const readerLine = readerStateLine(reader, listener.active);

  const searchField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!loading) searchField.current?.focus();
  }, [loading]);

  async function signOff() {
    await listener.stop();
    forgetHandover();
    void navigate("/checkin");
  }

  const provisional = useProvisionalMember({
    client,
    eventId: event.id,
    categories,
    listener,
    onCreated(member) {
      setMembers((list) => [...(list ?? []), member]);
      setManualStrip(null);
      const created: CardBanner = {
        action: "info",
        name: `${member.firstName} ${member.lastName} angelegt – noch NICHT eingecheckt!`,
      };
      setCardBanner(created);
      later(() => clearIfShown(setCardBanner, created), CREATED_BANNER_MS);
    },
  });
  const replacementCard = useReplacementCard(client, later);

  function openMember(member: MemberEntry) {
    replacementCard.reset();
    setSelected(member);
  }

  function closeMember() {
    replacementCard.reset();
    setSelected(null);
  }

  async function toggleByHand(member: MemberEntry) {
    closeMember();
    if (busyMember.current !== null) return;
    busyMember.current = member.id;
    setBusyMemberId(member.id);
    const fail = (reason: string) => {
      const strip: ManualStrip = {
        action: "failure",
        text: `${member.firstName} ${member.lastName}: ${reason}`,
      };
      setManualStrip(strip);
      later(() => clearIfShown(setManualStrip, strip), BANNER_MS);
    };
    try {
      if (member.memberNumber === null || member.memberNumber === "") return fail(NO_MEMBER_NUMBER);
      const toggled = shown.current.offline
        ? null
        : await toggleCheckin(client, event.id, member.memberNumber, "hand");
      if (toggled === null || (!toggled.ok && toggled.unreachable)) {
        goOffline();
        const banner = await toggleOffline(member.memberNumber, "hand");
        if (banner.action === "failure") return fail(banner.reason);
        if (banner.action !== "in" && banner.action !== "out") return;
        const strip: ManualStrip = { action: banner.action, name: banner.name, offline: true };
        setManualStrip(strip);
        later(() => clearIfShown(setManualStrip, strip), BANNER_MS);
        return;
      }
      if (!toggled.ok) return fail(toggled.message);
      const data = toggled.data;
      if (data?.success !== true) return fail(failureReason(data?.error));
      const strip: ManualStrip = {
        action: data.action === "out" ? "out" : "in",
        name: personName(data),
      };
      setManualStrip(strip);
      await reloadCheckins();
      later(() => clearIfShown(setManualStrip, strip), BANNER_MS);
    } catch (thrown) {
      fail(translateBackendError(thrown));
    } finally {
      busyMember.current = null;
      setBusyMemberId(null);
    }
  }

  if (loading) {
    return (
      <div className="kiosk-page kiosk-loading" role="status">
        Laden...
      </div>
    );
  }

  const figures = quorumFigures(event, presenceOf(shownCheckins));

  function newMember() {
    if (!offline) return provisional.toggleForm();
    const strip: ManualStrip = { action: "failure", text: NEW_MEMBER_OFFLINE };
    setManualStrip(strip);
    later(() => clearIfShown(setManualStrip, strip), CREATED_BANNER_MS);
  }

  return (
    <div className="kiosk-page kiosk-session">
      <header className="kiosk-header">
        <div>
          <h1 className="kiosk-header__title">{event.name}</h1>
          <p className="kiosk-header__subtitle">Einlass-Terminal</p>
        </div>
        <button
          type="button"
          className="kiosk-button kiosk-button--ghost"
          onClick={() => void signOff()}
        >
          Abmelden
        </button>
      </header>
      {checkinsLoaded && (
        <FiguresBar
          figures={figures}
          total={event.member_count}
          offline={offline || offlineDoor.waiting.length > 0}
        />
      )}
      <main className="kiosk-main">
        <OfflineStrips door={offlineDoor} members={members ?? []} eventName={event.name} />
        {loadProblem && (
          <div className="kiosk-alert" role="alert" data-testid="load-problem">
            <span>⚠️ {loadProblem}</span>
            <button
              type="button"
              className="kiosk-button kiosk-button--ghost"
              onClick={() => void loadLists()}
            >
              Erneut versuchen
            </button>
          </div>
        )}
        {manualStrip && (
          <div
            className={`kiosk-strip kiosk-strip--${manualStrip.action}`}
            role="status"
            data-testid="manual-strip"
          >
            {manualStripText(manualStrip)}
          </div>
        )}
        {cardBanner && (
          <div
            className={`kiosk-strip kiosk-strip--card kiosk-strip--${cardBanner.action}`}
            role="status"
            data-testid="card-banner"
          >
            <span>{bannerText(cardBanner)}</span>
            {cardBanner.action === "failure" && (
              <span className="kiosk-strip__reason">{cardBanner.reason}</span>
            )}
          </div>
        )}
        {readerLine?.tone === "active" && <div className="kiosk-nfc-active">{readerLine.text}</div>}
        {readerLine?.tone === "warning" && (
          <div className="kiosk-reader-missing" role="status" data-testid="reader-state">
            <span>{readerLine.text}</span>
            <span className="kiosk-reader-missing__detail">{readerLine.detail}</span>
          </div>
        )}
        <DoorFindings client={client} eventId={event.id} />
        <DemoCardPanel members={members ?? []} />
        <div className="kiosk-toolbar">
          <input
            ref={searchField}
            className="kiosk-input kiosk-search"
            type="search"
            placeholder="Name oder Mitgliedsnummer suchen..."
            aria-label="Name oder Mitgliedsnummer suchen..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <button type="button" className="kiosk-button kiosk-button--new" onClick={newMember}>
            + Neues Mitglied
          </button>
        </div>
        {provisional.formShown && (
          <ProvisionalMemberForm
            firstName={provisional.firstName}
            lastName={provisional.lastName}
            categoryId={provisional.categoryId}
            categories={categories}
            written={provisional.written}
            creating={provisional.creating}
            problem={provisional.problem}
            onFirstName={provisional.setFirstName}
            onLastName={provisional.setLastName}
            onCategory={provisional.setCategoryId}
            onWriteCard={() => void provisional.writeCard()}
            onCreate={() => void provisional.create()}
            onCancel={provisional.cancel}
          />
        )}
        {members && (
          <AttendanceList
            members={members}
            checkins={shownCheckins}
            search={search}
            busyMemberId={busyMemberId}
            onSelect={openMember}
          />
        )}
      </main>
      {selected && (
        <MemberDialog
          member={selected}
          checkins={shownCheckins}
          replacement={replacementCard.replacement}
          onReplaceCard={() => void replacementCard.replace(selected)}
          onToggle={() => void toggleByHand(selected)}
          onClose={closeMember}
        />
      )}
      {provisional.overlayOpen && (
        <CardWriteOverlay
          memberNumber={provisional.reservedNumber ?? ""}
          state={provisional.writeState}
          message={provisional.writeMessage}
          onClose={provisional.closeOverlay}
          onRetry={() => void provisional.writeCard()}
        />
      )}
    </div>
  );
}
