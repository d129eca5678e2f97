import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { downloadFile } from "./download";
import { printInFrame } from "./print-frame";

describe("printing through a frame", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("covers the window, prints 600 ms after writing and removes the frame 1,000 ms after printing", () => {
    const written = vi.fn();
    const printed: string[] = [];
    vi.spyOn(HTMLIFrameElement.prototype, "contentWindow", "get").mockImplementation(function (
      this: HTMLIFrameElement,
    ) {
      return {
        focus: vi.fn(),
        print: () => printed.push(this.contentDocument?.title ?? ""),
      } as unknown as Window;
    });

    printInFrame(
      "<!doctype html><html><head><title>Tessaro – JHV</title></head><body><h1>JHV</h1></body></html>",
      written,
    );
    const frame = document.querySelector("iframe")!;
    expect(frame.style.position).toBe("fixed");
    expect(frame.style.width).toBe("100%");
    expect(frame.style.height).toBe("100%");
    expect(frame.contentDocument?.querySelector("h1")?.textContent).toBe("JHV");
    expect(written).toHaveBeenCalledOnce();

    vi.advanceTimersByTime(599);
    expect(printed).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(printed).toEqual(["Tessaro – JHV"]);
    vi.advanceTimersByTime(999);
    expect(document.querySelector("iframe")).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.querySelector("iframe")).toBeNull();
    vi.restoreAllMocks();
  });
});

describe("download", () => {
  it("hands a blob to a download link under the file's name", async () => {
    const blobs: Blob[] = [];
    const create = vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return "blob:test/1";
    });
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const clicked: { name: string; href: string }[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push({ name: this.download, href: this.href });
    });

    downloadFile("Tessaro_JHV_2026-03-22.csv", '\uFEFF"ä"', "text/csv;charset=utf-8;");
    expect(clicked).toEqual([{ name: "Tessaro_JHV_2026-03-22.csv", href: "blob:test/1" }]);
    expect(blobs[0].type).toBe("text/csv;charset=utf-8;");
    const buffer = await new Promise<ArrayBuffer>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.readAsArrayBuffer(blobs[0]);
    });
    const bytes = new Uint8Array(buffer);
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(document.querySelector("a[download]")).toBeNull();
    create.mockRestore();
    click.mockRestore();
  });
});
