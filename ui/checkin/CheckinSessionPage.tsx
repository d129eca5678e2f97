import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Navigate, useNavigate, useParams } from "react-router-dom";
import { host } from "../host";
import { quorumFigures } from "../shared/quorum-progress";
import { AttendanceList } from "./AttendanceList";
import { FiguresBar } from "./FiguresBar";
import { presentCount } from "./attendance";
import { bannerForToggle, bannerText, personName, type CardBanner } from "./card-banner";
import { CardWriteOverlay, type WriteState } from "./CardWriteOverlay";
import {
  createProvisionalMember,
  loadCategories,
  loadCheckins,
  loadMembers,
  reserveMemberNumber,
  toggleCheckin,
  updateCardUid,
} from "./checkin-api";
import { forgetHandover, readHandover } from "./handover";
import { useKioskClientFactory } from "./kiosk-client";
import { MemberDialog } from "./MemberDialog";
import { ProvisionalMemberForm } from "./ProvisionalMemberForm";
import { REPLACEMENT_IDLE, type ReplacementState } from "./ReplacementCard";
import { acceptRead, type AcceptedRead } from "./repeat-filter";
import type { CategoryRow, CheckinEvent, CheckinRow, KioskAccess, MemberEntry } from "./types";
import { useCardListener } from "./use-card-listener";
import { useTimers } from "./use-timers";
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

interface ManualStrip {
  action: "in" | "out";
  name: string;
}

// Each feedback line stays for its full time: a timer removes only the line it was set
// for, so a quick second card cannot cut the warning about the first one short.
function clearIfShown<T>(set: (update: (current: T | null) => T | null) => void, shown: T) {
  set((current) => (current === shown ? null : current));
}

const errorText = (error: unknown) => (error instanceof Error && error.message) || "Unbekannter Fehler";

function KioskSession({ event, access }: { event: CheckinEvent; access: KioskAccess }) {
  const navigate = useNavigate();
  const kioskClient = useKioskClientFactory();
  const client = useMemo(() => kioskClient({ checkinId: access.checkinId, pin: access.pin }), [kioskClient, access]);
  const later = useTimers();

  const [loading, setLoading] = useState(true);
  const [members, setMembers] = useState<MemberEntry[]>([]);
  const [categories, setCategories] = useState<CategoryRow[]>([]);
  const [checkins, setCheckins] = useState<CheckinRow[]>([]);
  const [cardBanner, setCardBanner] = useState<CardBanner | null>(null);
  const [manualStrip, setManualStrip] = useState<ManualStrip | null>(null);
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<MemberEntry | null>(null);
  const [busyMemberId, setBusyMemberId] = useState<string | null>(null);
  const busyMember = useRef<string | null>(null);
  const lastRead = useRef<AcceptedRead | null>(null);

  // Check-in loads overlap (card toggles, manual toggles, the 10 s reload). The newest
  // request wins, so an older answer that arrives late cannot bring back a stale state.
  const loadsStarted = useRef(0);
  const loadShown = useRef(0);
  const reloadCheckins = useCallback(async () => {
    const load = ++loadsStarted.current;
    const rows = await loadCheckins(client, event.id);
    // A failed reload keeps the last known list rather than showing everyone absent.
    if (rows === null || load < loadShown.current) return;
    loadShown.current = load;
    setCheckins(rows);
  }, [client, event.id]);

  // --- door card writing state (new provisional member) ---
  const [formShown, setFormShown] = useState(false);
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [categoryId, setCategoryId] = useState("");
  const [reservedNumber, setReservedNumber] = useState<string | null>(null);
  const [overlayOpen, setOverlayOpen] = useState(false);
  const [writeState, setWriteState] = useState<WriteState>("waiting");
  const [writeMessage, setWriteMessage] = useState("");
  const [cardUid, setCardUid] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [replacement, setReplacement] = useState<ReplacementState>(REPLACEMENT_IDLE);
  const replacementRun = useRef(0);

  useEffect(() => {
    let left = false;
    void (async () => {
      const [memberRows, checkinRows, categoryRows] = await Promise.all([
        loadMembers(client, event.id),
        loadCheckins(client, event.id),
        loadCategories(client, event.id),
      ]);
      if (left) return;
      setMembers(memberRows);
      setCheckins(checkinRows ?? []);
      setCategories(categoryRows);
      setCategoryId(categoryRows[0]?.id ?? "");
      setLoading(false);
    })();
    return () => {
      left = true;
    };
  }, [client, event.id]);

  const toggleByCard = useCallback(
    async (memberNumber: string) => {
      const outcome = await toggleCheckin(client, event.id, memberNumber);
      const banner = bannerForToggle(memberNumber, outcome);
      setCardBanner(banner);
      if (banner.action !== "failure") await reloadCheckins();
      later(() => clearIfShown(setCardBanner, banner), BANNER_MS);
    },
    [client, event.id, later, reloadCheckins],
  );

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

  const listener = useCardListener({
    enabled: !loading,
    onCard,
    onTick: () => void reloadCheckins(),
    tickMs: CHECKIN_RELOAD_MS,
  });

  const searchField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!loading) searchField.current?.focus();
  }, [loading]);

  async function signOff() {
    await listener.stop();
    forgetHandover();
    navigate("/checkin");
  }

  function openMember(member: MemberEntry) {
    replacementRun.current++;
    setReplacement(REPLACEMENT_IDLE);
    setSelected(member);
  }

  function closeMember() {
    replacementRun.current++;
    setReplacement(REPLACEMENT_IDLE);
    setSelected(null);
  }

  async function toggleByHand(member: MemberEntry) {
    closeMember();
    if (busyMember.current !== null) return;
    busyMember.current = member.id;
    setBusyMemberId(member.id);
    try {
      if (member.memberNumber === null || member.memberNumber === "") return;
      const { data, error } = await toggleCheckin(client, event.id, member.memberNumber);
      if (error || data?.success !== true) return;
      const strip: ManualStrip = { action: data.action === "out" ? "out" : "in", name: personName(data) };
      setManualStrip(strip);
      await reloadCheckins();
      later(() => clearIfShown(setManualStrip, strip), BANNER_MS);
    } finally {
      busyMember.current = null;
      setBusyMemberId(null);
    }
  }

  async function replaceCard(member: MemberEntry) {
    if (member.memberNumber === null || member.memberNumber === "") return;
    const run = ++replacementRun.current;
    const show = (next: ReplacementState) => {
      if (replacementRun.current === run) setReplacement(next);
    };
    show({ state: "waiting", message: "Bitte neue NFC Karte auf den Leser legen..." });
    try {
      const result = await host.writeCard(member.memberNumber);
      if (!result.success) {
        show({ state: "error", message: result.message });
        return;
      }
      // The card carries the number now, whether or not the dialog is still open.
      await updateCardUid(client, member.id, result.uid);
      show({ state: "success", message: "Neue Karte erfolgreich beschrieben!" });
      later(() => show(REPLACEMENT_IDLE), BANNER_MS);
    } catch (error) {
      show({ state: "error", message: errorText(error) });
    }
  }

  async function writeNewCard() {
    await listener.pause();
    try {
      const memberNumber = await reserveMemberNumber(client, event.id);
      if (memberNumber === null) {
        await listener.resume();
        return;
      }
      setReservedNumber(memberNumber);
      setOverlayOpen(true);
      setWriteState("waiting");
      setWriteMessage("Bitte NFC Karte auf den Leser legen...");
      setCardUid(null);
      const result = await host.writeCard(memberNumber);
      if (result.success) {
        setWriteState("success");
        setWriteMessage("Karte erfolgreich beschrieben!");
        setCardUid(result.uid);
      } else {
        setWriteState("error");
        setWriteMessage(result.message);
      }
    } catch (error) {
      // Shown in the overlay, whose "Schließen" also brings the paused listener back.
      setOverlayOpen(true);
      setWriteState("error");
      setWriteMessage(errorText(error));
    }
  }

  function resetNewCard() {
    setReservedNumber(null);
    setOverlayOpen(false);
    setWriteState("waiting");
    setWriteMessage("");
    setCardUid(null);
  }

  async function createMember() {
    const category = categories.find((c) => c.id === categoryId);
    const first = firstName.trim();
    const last = lastName.trim();
    if (first === "" || last === "" || !category || reservedNumber === null) return;
    setCreating(true);
    const entry = await createProvisionalMember(client, event.id, {
      firstName: first,
      lastName: last,
      category,
      memberNumber: reservedNumber,
      cardUid,
    });
    if (!entry) {
      setCreating(false);
      return;
    }
    setMembers((list) => [...list, entry]);
    setManualStrip(null);
    const created: CardBanner = { action: "info", name: `${first} ${last} angelegt – noch NICHT eingecheckt!` };
    setCardBanner(created);
    setFirstName("");
    setLastName("");
    setCategoryId(categories[0]?.id ?? "");
    setFormShown(false);
    resetNewCard();
    setCreating(false);
    await listener.resume();
    later(() => clearIfShown(setCardBanner, created), CREATED_BANNER_MS);
  }

  function cancelForm() {
    setFormShown(false);
    setFirstName("");
    setLastName("");
    resetNewCard();
    void listener.resume();
  }

  function closeOverlay() {
    setOverlayOpen(false);
    void listener.resume();
  }

  if (loading) {
    return (
      <div className="kiosk-page kiosk-loading" role="status">
        Laden...
      </div>
    );
  }

  const figures = quorumFigures(event, presentCount(checkins));

  return (
    <div className="kiosk-page kiosk-session">
      <header className="kiosk-header">
        <div>
          <h1 className="kiosk-header__title">{event.name}</h1>
          <p className="kiosk-header__subtitle">Einlass-Terminal</p>
        </div>
        <button type="button" className="kiosk-button kiosk-button--ghost" onClick={() => void signOff()}>
          Abmelden
        </button>
      </header>
      <FiguresBar figures={figures} total={event.member_count} />
      <main className="kiosk-main">
        {manualStrip && (
          <div className={`kiosk-strip kiosk-strip--${manualStrip.action}`} role="status" data-testid="manual-strip">
            {manualStrip.action === "in" ? `✅ Eingecheckt: ${manualStrip.name}` : `↩️ Ausgecheckt: ${manualStrip.name}`}
          </div>
        )}
        {cardBanner && (
          <div className={`kiosk-strip kiosk-strip--card kiosk-strip--${cardBanner.action}`} role="status" data-testid="card-banner">
            <span>{bannerText(cardBanner)}</span>
            {cardBanner.action === "failure" && <span className="kiosk-strip__reason">{cardBanner.reason}</span>}
          </div>
        )}
        {listener.active && <div className="kiosk-nfc-active">📡 NFC aktiv</div>}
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
          <button type="button" className="kiosk-button kiosk-button--new" onClick={() => setFormShown((shown) => !shown)}>
            + Neues Mitglied
          </button>
        </div>
        {formShown && (
          <ProvisionalMemberForm
            firstName={firstName}
            lastName={lastName}
            categoryId={categoryId}
            categories={categories}
            written={writeState === "success"}
            creating={creating}
            onFirstName={setFirstName}
            onLastName={setLastName}
            onCategory={setCategoryId}
            onWriteCard={() => void writeNewCard()}
            onCreate={() => void createMember()}
            onCancel={cancelForm}
          />
        )}
        <AttendanceList members={members} checkins={checkins} search={search} busyMemberId={busyMemberId} onSelect={openMember} />
      </main>
      {selected && (
        <MemberDialog
          member={selected}
          checkins={checkins}
          replacement={replacement}
          onReplaceCard={() => void replaceCard(selected)}
          onToggle={() => void toggleByHand(selected)}
          onClose={closeMember}
        />
      )}
      {overlayOpen && (
        <CardWriteOverlay
          memberNumber={reservedNumber ?? ""}
          state={writeState}
          message={writeMessage}
          onClose={closeOverlay}
          onRetry={() => void writeNewCard()}
        />
      )}
    </div>
  );
}
