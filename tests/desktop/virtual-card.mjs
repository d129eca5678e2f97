// Talks to the virtual member card's control socket (one command per line).
import net from "node:net";

export function cardControl(command) {
  const socket = process.env.TESSARO_VIRTUAL_CARD_CONTROL;
  return new Promise((resolve, reject) => {
    const conn = net.createConnection(socket);
    let reply = "";
    conn.on("error", reject);
    conn.on("data", (chunk) => {
      reply += chunk;
      if (reply.includes("\n")) {
        conn.end();
        const line = reply.trim();
        line.startsWith("ok") ? resolve(line) : reject(new Error(`card: ${line}`));
      }
    });
    conn.write(`${command}\n`);
  });
}

const switchScript = new URL("../nfc/reader-switch.sh", import.meta.url).pathname;

/** Takes the virtual reader away from pcscd ("unplugged") or brings it back. */
export async function plugReader(present) {
  const { execFile } = await import("node:child_process");
  const { promisify } = await import("node:util");
  await promisify(execFile)("bash", [switchScript, present ? "on" : "off"]);
}
