// Opens the door in the program's window as a volunteer does: the entry form with the
// meeting's door ID and PIN, until the door listens for cards.
const ENTRY = 'input[placeholder="z.B. A1B2C3"]';

export async function openDoor(session, { id, pin, timeoutMs = 15000 }) {
  await session.cmd("POST", "url", { url: "tessaro://app/checkin" });
  await session.waitFor(`return !!document.querySelector('${ENTRY}')`, "the door's entry");
  await session.type(ENTRY, id);
  await session.type("input[type=password]", `${pin}\uE007`);
  await session.waitFor(
    `return document.body.innerText.includes('📡 NFC aktiv')`,
    "the door open, listening for cards",
    timeoutMs,
  );
}
