// The browser journeys talk to a scripted stand-in for the host (tests/e2e/lib/fake-host.mjs).
// Here the same calls go to the program in its real window and to the stand-in, and every
// answer and refusal must be the same, word for word, so the journeys see the program's words.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { WebDriverSession } from "./webdriver.mjs";
import { cardControl } from "./virtual-card.mjs";
import { freePort } from "./plain-user.mjs";

// The stand-in is a page script; a page's bare minimum is enough for it here.
globalThis.window = {
  localStorage: { getItem: () => null, setItem: () => {} },
  location: { reload: () => {} },
};
const { installFakeHost } = await import("../e2e/lib/fake-host.mjs");

let session;
const servers = [];
const backendUrl = process.env.BACKEND_URL;
const key = process.env.PUBLISHABLE_KEY;

// What a health endpoint answers decides the verdict: a server naming only its version is one.
const healthAnswers = {
  versionOnly: { status: 200, body: { version: "1.0.0" } },
  nameless: { status: 200, body: { status: "ok" } },
  failing: { status: 500, body: { name: "Tessaro" } },
};
const serverUrls = {};

before(async () => {
  installFakeHost({ given: { mode: "local", url: backendUrl, key }, savedKey: "unused" });
  for (const [name, answer] of Object.entries(healthAnswers)) {
    const server = http.createServer((req, res) => {
      const health = req.url === "/auth/v1/health";
      res.writeHead(health ? answer.status : 404, { "content-type": "application/json" });
      res.end(JSON.stringify(health ? answer.body : {}));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    servers.push(server);
    serverUrls[name] = `http://127.0.0.1:${server.address().port}`;
  }
  session = await WebDriverSession.startProgram();
  await session.waitFor(`return !!window.__TESSARO_HOST__`, "the program's bridge");
  await cardControl("remove");
  // pcscd notices a card taken away on its next look at the reader; until then a look
  // finds a card that is no longer there.
  await session.waitFor(
    `try {
       return (await window.__TESSARO_HOST__.invoke('nfc_scan_once', {})).failure === 'no_card';
     } catch { return false; }`,
    "the reader without a card",
    10000,
  );
});

after(async () => {
  await session?.close();
  for (const server of servers) server.close();
});

const settle = async (call) => {
  try {
    return { answer: await call() };
  } catch (reason) {
    return { refused: reason };
  }
};

const inProgram = (name, args) =>
  session.run(
    `try {
       return { answer: await window.__TESSARO_HOST__.invoke(args[0], args[1]) };
     } catch (reason) {
       return { refused: reason };
     }`,
    name,
    args,
  );
const inStandIn = (name, args) => settle(() => window.__TESSARO_HOST__.invoke(name, args));

// [what, command, arguments] — arguments as a function when they need the running servers.
const remote = (url, k = key) => ({ mode: "remote", url, key: k });
const cases = [
  ["a card write without its argument", "nfc_write", {}],
  ["a card write with a number that is no text", "nfc_write", { memberNumber: 1007 }],
  ["a card write with an empty number", "nfc_write", { memberNumber: "" }],
  [
    "a card write with a number longer than a card holds",
    "nfc_write",
    { memberNumber: "1".repeat(17) },
  ],
  ["arguments that are no object", "nfc_write", "1007"],
  ["an unknown command", "nfc_format", {}],
  ["a single look at the reader without a card", "nfc_scan_once", {}],
  ["a check without an address and key", "check_connection", { mode: "local" }],
  ["a check of an empty address", "check_connection", () => remote("")],
  ["a check of no address at all", "check_connection", () => remote("tessaro.example.org")],
  ["a check of an address with a path", "check_connection", () => remote(`${backendUrl}/rest`)],
  ["a check of an impossible port", "check_connection", () => remote("https://127.0.0.1:70000")],
  [
    "a check of plain http to another computer",
    "check_connection",
    () => remote("http://tessaro.example.org"),
  ],
  ["a check of another scheme", "check_connection", () => remote("ftp://tessaro.example.org")],
  ["a check without a key", "check_connection", () => remote(backendUrl, "")],
  ["a check of a key with a space", "check_connection", () => remote(backendUrl, "ab cd")],
  [
    "a check of an address nobody answers",
    "check_connection",
    async () => remote(`http://127.0.0.1:${await freePort()}`),
  ],
  ["a check with a wrong key", "check_connection", () => remote(backendUrl, "falscher-schluessel")],
  ["a check of the backend", "check_connection", () => remote(backendUrl)],
  [
    "a check of a server naming only its version",
    "check_connection",
    () => remote(serverUrls.versionOnly),
  ],
  ["a check of a server naming nothing", "check_connection", () => remote(serverUrls.nameless)],
  [
    "a check of a server answering with an error",
    "check_connection",
    () => remote(serverUrls.failing),
  ],
  [
    "a check of a pin that is not a whole key digest",
    "check_connection",
    () => ({ ...remote("https://tessaro.example.org"), pin: "sha256/AAAA" }),
  ],
  [
    "a check of a pinned server over plain http",
    "check_connection",
    () => ({ ...remote(backendUrl), pin: `sha256/${"A".repeat(43)}=` }),
  ],
  ["saving without mode, address and key", "save_connection", {}],
  [
    "saving a pin that is no text",
    "save_connection",
    () => ({ ...remote("https://tessaro.example.org"), pin: 7 }),
  ],
  [
    "saving plain http to another computer",
    "save_connection",
    () => remote("http://tessaro.example.org"),
  ],
];

for (const [what, name, given] of cases) {
  test(`the stand-in answers ${what} as the program does`, async () => {
    const args = typeof given === "function" ? await given() : given;
    const program = await inProgram(name, args);
    assert.deepEqual(await inStandIn(name, args), program, JSON.stringify(program));
  });
}
