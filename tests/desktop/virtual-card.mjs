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

// pcscd re-reads its reader configuration on SIGUSR1, adding and removing serial readers
// such as the virtual one; a file whose name starts with a dot is not read.
const hiddenConf = () => {
  const file = process.env.TESSARO_READER_CONF;
  return file.replace(/[^/]+$/, (name) => `.${name}.off`);
};

/** Takes the virtual reader away from pcscd ("unplugged") or brings it back. */
export async function plugReader(present) {
  const { rename } = await import("node:fs/promises");
  const file = process.env.TESSARO_READER_CONF;
  if (present) await rename(hiddenConf(), file);
  else await rename(file, hiddenConf());
  process.kill(Number(process.env.TESSARO_PCSCD_PID), "SIGUSR1");
}
