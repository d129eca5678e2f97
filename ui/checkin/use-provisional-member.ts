// A person at the door who is not in the list: a number is reserved, written onto a blank
// card while the card listener is paused, and the member is created for the office to confirm.
import { useState } from "react";
import type { BackendClient } from "../backend/client";
import { host } from "../host";
import type { WriteState } from "./CardWriteOverlay";
import { createProvisionalMember, reserveMemberNumber } from "./checkin-api";
import type { CategoryRow, MemberEntry } from "./types";

interface Options {
  client: BackendClient;
  eventId: string;
  categories: readonly CategoryRow[];
  listener: { pause: () => Promise<void>; resume: () => Promise<void> };
  onCreated: (member: MemberEntry) => void;
}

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

  function resetCard() {
    setReservedNumber(null);
    setOverlayOpen(false);
    setWriteState("waiting");
    setWriteMessage("");
    setCardUid(null);
  }

  /** Reserves a new number each time, so a number once handed out is never written twice. */
  async function writeCard() {
    await listener.pause();
    try {
      const memberNumber = await reserveMemberNumber(client, eventId);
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

  async function create() {
    const category = categories.find((c) => c.id === categoryId);
    const first = firstName.trim();
    const last = lastName.trim();
    if (first === "" || last === "" || !category || reservedNumber === null) return;
    setCreating(true);
    const entry = await createProvisionalMember(client, eventId, {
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
    onCreated(entry);
    setFirstName("");
    setLastName("");
    setCategoryId(null);
    setFormShown(false);
    resetCard();
    setCreating(false);
    await listener.resume();
  }

  function cancel() {
    setFormShown(false);
    setFirstName("");
    setLastName("");
    resetCard();
    void listener.resume();
  }

  function closeOverlay() {
    setOverlayOpen(false);
    void listener.resume();
  }

  return {
    formShown,
    toggleForm: () => setFormShown((shown) => !shown),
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
    written: writeState === "success",
    creating,
    writeCard,
    create,
    cancel,
    closeOverlay,
  };
}
