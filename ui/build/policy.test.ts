import { describe, expect, it } from "vitest";
import { backendOrigins, contentSecurityPolicy, fontOrigin, hostPolicy } from "./policy";

describe("backend origins", () => {
  it.each([
    ["http://127.0.0.1:54321", ["http://127.0.0.1:54321", "ws://127.0.0.1:54321"]],
    ["https://abc.example.co/", ["https://abc.example.co", "wss://abc.example.co"]],
    ["https://abc.example.co:8443/rest/v1?x=1", ["https://abc.example.co:8443", "wss://abc.example.co:8443"]],
    ["HTTP://LOCALHOST:80", ["http://localhost", "ws://localhost"]],
  ])("%s", (url, expected) => {
    expect(backendOrigins(url)).toEqual(expected);
    expect(hostPolicy(url)).toEqual({ connectSrc: expected });
  });

  it.each(["127.0.0.1:54321", "", "ftp://host", "javascript:alert(1)"])("refuses %j", (url) => {
    expect(() => backendOrigins(url)).toThrow(/VITE_BACKEND_URL/);
  });
});

describe("content security policy", () => {
  it("allows only the backend besides the document's own origin", () => {
    expect(contentSecurityPolicy({ backendUrl: "https://x.example.co" })).toBe(
      "default-src 'self'; connect-src 'self' https://x.example.co wss://x.example.co; " +
        "script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:; " +
        "base-uri 'none'; form-action 'none'",
    );
  });

  it("adds a remote report font host to styles and fonts only", () => {
    const csp = contentSecurityPolicy({
      backendUrl: "http://127.0.0.1:54321",
      reportFontCssUrl: "https://fonts.example.com/css2?family=Inter",
    });
    expect(csp).toContain("style-src 'self' 'unsafe-inline' https://fonts.example.com;");
    expect(csp).toContain("font-src 'self' https://fonts.example.com;");
    expect(csp).toContain("connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321;");
  });

  it("allows a font service's separate file host for fonts only", () => {
    const csp = contentSecurityPolicy({
      backendUrl: "http://127.0.0.1:54321",
      reportFontCssUrl: "https://css.fonts.example.com/css2?family=Syne",
      reportFontFilesUrl: "https://files.fonts.example.com",
    });
    expect(csp).toContain("style-src 'self' 'unsafe-inline' https://css.fonts.example.com;");
    expect(csp).toContain("font-src 'self' https://css.fonts.example.com https://files.fonts.example.com;");
  });

  it.each([undefined, "", "/fonts/report.css", "fonts/report.css"])("keeps a local font stylesheet (%j) on self", (url) => {
    expect(fontOrigin(url)).toBeNull();
  });
});
