import type { Plugin } from "vite";
import { contentSecurityPolicy, hostPolicy, type PolicyInputs } from "./policy";

/** Puts the content policy into the entry document and writes host-policy.json next to it. */
export function policyPlugin(inputs: PolicyInputs): Plugin {
  const csp = contentSecurityPolicy(inputs);
  return {
    name: "tessaro-policy",
    transformIndexHtml: {
      order: "pre",
      handler: () => [
        {
          tag: "meta",
          attrs: { "http-equiv": "Content-Security-Policy", content: csp },
          injectTo: "head-prepend",
        },
      ],
    },
    generateBundle() {
      this.emitFile({
        type: "asset",
        fileName: "host-policy.json",
        source: JSON.stringify(hostPolicy(inputs.backendUrl)) + "\n",
      });
    },
  };
}
