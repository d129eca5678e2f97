import type { Plugin } from "vite";
import { contentSecurityPolicy, type PolicyInputs } from "./policy";

/** Puts the content policy into the entry document. */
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
  };
}
