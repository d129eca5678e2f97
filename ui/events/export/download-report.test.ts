import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeHostBridge } from "../../host";
import {
  DOWNLOAD_FINISHED_EVENT,
  noticeOf,
  parseDownloadReport,
  saveFile,
  shownLocation,
} from "./download-report";

describe("download notices", () => {
  it.each([
    ["/home/anna/Downloads/Tessaro_JHV_2026-03-01.csv", "Downloads/Tessaro_JHV_2026-03-01.csv"],
    ["/home/anna/Downloads/liste (1).csv", "Downloads/liste (1).csv"],
    ["C:\\Users\\Anna\\Downloads\\liste.csv", "Downloads/liste.csv"],
    ["liste.csv", "liste.csv"],
  ])("shows %s as %s", (path, shown) => {
    expect(shownLocation(path)).toBe(shown);
  });

  it.each([
    [
      "a saved file",
      { file_name: "a.csv", success: true, path: "/h/Downloads/a.csv" },
      { tone: "saved", text: "Gespeichert unter Downloads/a.csv" },
    ],
    [
      "a failure with the host's message",
      { file_name: "a.csv", success: false, message: "Ordner voll." },
      { tone: "failed", text: "Ordner voll." },
    ],
    [
      "a failure without message",
      { file_name: "a.csv", success: false },
      { tone: "failed", text: "Die Datei konnte nicht gespeichert werden." },
    ],
    [
      "a success without path",
      { file_name: "a.csv", success: true },
      { tone: "failed", text: "Die Datei konnte nicht gespeichert werden." },
    ],
    ["no report", null, { tone: "handed-over", text: "a.csv wurde zum Speichern übergeben." }],
  ])("%s", (_, payload, notice) => {
    expect(noticeOf(parseDownloadReport(payload), "a.csv")).toEqual(notice);
  });

  it.each([null, "text", { path: "/x" }, { success: "yes" }])(
    "ignores the malformed report %j",
    (payload) => {
      expect(parseDownloadReport(payload)).toBeNull();
    },
  );
});

describe("saving a file through the host", () => {
  afterEach(() => {
    delete window.__TESSARO_HOST__;
    vi.useRealTimers();
  });

  function hostThatReports(payload: (name: string) => unknown) {
    const host = new FakeHostBridge();
    window.__TESSARO_HOST__ = host;
    // The page's click starts the download; the host answers once it is written.
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      const name = this.download;
      queueMicrotask(() => host.emit(DOWNLOAD_FINISHED_EVENT, payload(name)));
    });
    if (!("createObjectURL" in URL)) Object.assign(URL, { createObjectURL: () => "blob:x" });
    return host;
  }

  it("waits for the report of its own file", async () => {
    const host = hostThatReports((name) => ({
      file_name: name,
      success: true,
      path: `/home/anna/Downloads/${name}`,
    }));
    const notice = await saveFile("liste.csv", "x", "text/csv");
    expect(notice).toEqual({ tone: "saved", text: "Gespeichert unter Downloads/liste.csv" });
    expect(host.listenerCount(DOWNLOAD_FINISHED_EVENT)).toBe(0);
  });

  it("says only that the file was handed over when no report comes", async () => {
    vi.useFakeTimers();
    hostThatReports(() => ({ file_name: "andere.csv", success: true, path: "/d/andere.csv" }));
    const saving = saveFile("liste.csv", "x", "text/csv", 1_000);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await saving).toEqual({
      tone: "handed-over",
      text: "liste.csv wurde zum Speichern übergeben.",
    });
  });
});
