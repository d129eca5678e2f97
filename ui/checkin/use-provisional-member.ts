// A person at the door who is not in the list: a number is reserved, written onto a blank
// card while the card listener is paused, and the member is created for the office to
// confirm. The listener stays paused until the member exists, so the card still lying on
// the reader checks the new member in rather than warning about an unknown number.
import { useState } from "react";
import type { BackendClient } from "../backend/client";
import { host } from "../host";
import { writeMemberCard } from "../members/card-writing";
import type { WriteState } from "./CardWriteOverlay";
import { createProvisionalMember, reserveMemberNumber } from "./checkin-api";
import type { CategoryRow, MemberEntry } from "./types";

interface Options {
  client: BackendClient;
  eventId: string;
  categories: readonly CategoryRow[];
  listener: { pause: () => Promise<void>; resume: (leftCardNumber?: string) => Promise<void> };
  onCreated: (member: MemberEntry) => void;
}

/** What went wrong in the form; `retry` offers to create the member with the same number. */
export interface FormProblem {
  message: string;
  retry: boolean;
}

export const reservationFailed = (reason: string) =>
  `Es konnte keine Mitgliedsnummer vergeben werden: ${reason}`;
export const creationFailed = (reason: string) =>
  `Das Mitglied konnte nicht angelegt werden: ${reason} Die Karte bleibt gültig.`;

export const errorText = (error: unknown) =>
  (error instanceof Error && error.message) || "Unbekannter Fehler";

export function useProvisionalMember({
  client,
  eventId,
  categories,
  listener,
  onCreated,
}: Options) {
  const [formShown, setFormShown] = useState(false);
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  // Until someone picks one, the first category is preselected.
  const [pickedCategoryId, setCategoryId] = useState<string | null>(null);
  const categoryId = pickedCategoryId ?? categories[0]?.id ?? "";
  const [reservedNumber, setReservedNumber] = useState<string | null>(null);
  const [overlayOpen, setOverlayOpen] = useState(false);
  const [writeState, setWriteState] = useState<WriteState>("waiting");
  const [writeMessage, setWriteMessage] = useState("");
  const [cardUid, setCardUid] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [problem, setProblem] = useState<FormProblem | null>(null);
  const written = writeState === "success";

  function resetCard() {
    setReservedNumber(null);
    setOverlayOpen(false);
    setWriteState("waiting");
    setWriteMessage("");
    setCardUid(null);
    setProblem(null);
  }

  /** Reserves a new number each time, so a number once handed out is never written twice. */
  async function writeCard() {
    setProblem(null);
    await listener.pause();
    const reserved = await reserveMemberNumber(client, eventId);
    if (!reserved.ok) {
      setProblem({ message: reservationFailed(reserved.message), retry: false });
      await listener.resume();
      return;
    }
    const memberNumber = reserved.data;
    setReservedNumber(memberNumber);
    setOverlayOpen(true);
    setWriteState("waiting");
    setWriteMessage("Bitte NFC Karte auf den Leser legen...");
    setCardUid(null);
    const outcome = await writeMemberCard(memberNumber, host.writeCard, (uid) => {
      setCardUid(uid);
      return Promise.resolve();
    });
    if (outcome.phase === "success") {
      setWriteState("success");
      setWriteMessage("Karte erfolgreich beschrieben!");
    } else {
      setWriteState("error");
      setWriteMessage(outcome.status);
    }
  }

  async function create() {
    const category = categories.find((c) => c.id === categoryId);
    const first = firstName.trim();
    const last = lastName.trim();
    if (first === "" || last === "" || !category || reservedNumber === null) return;
    setCreating(true);
    setProblem(null);
    const created = await createProvisionalMember(client, eventId, {
      firstName: first,
      lastName: last,
      category,
      memberNumber: reservedNumber,
      cardUid,
    });
    if (!created.ok) {
      setCreating(false);
      setProblem({ message: creationFailed(created.message), retry: true });
      return;
    }
    onCreated(created.data);
    setFirstName("");
    setLastName("");
    setCategoryId(null);
    setFormShown(false);
    resetCard();
    setCreating(false);
    await listener.resume();
  }

  /** A written card that no member took may still lie on the reader. */
  const leftCard = () => (written ? (reservedNumber ?? undefined) : undefined);

  function cancel() {
    const left = leftCard();
    setFormShown(false);
    setFirstName("");
    setLastName("");
    resetCard();
    void listener.resume(left);
  }

  function toggleForm() {
    if (formShown) void listener.resume(leftCard());
    setFormShown((shown) => !shown);
  }

  /** After a successful write the listener waits for the member to be created. */
  function closeOverlay() {
    setOverlayOpen(false);
    if (!written) void listener.resume();
  }

  return {
    formShown,
    toggleForm,
    firstName,
    setFirstName,
    lastName,
    setLastName,
    categoryId,
    setCategoryId,
    reservedNumber,
    overlayOpen,
    writeState,
    writeMessage,
    written,
    creating,
    problem,
    writeCard,
    create,
    cancel,
    closeOverlay,
  };
}
