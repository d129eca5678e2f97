// Lint for the UI layer: the TypeScript rules with type information (a forgotten promise
// is a failure nobody sees) and the React hooks rules.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["ui/dist/**", "ui/node_modules/**"] },
  {
    files: ["ui/**/*.{ts,tsx}"],
    extends: [
      js.configs.recommended,
      tseslint.configs.recommendedTypeChecked,
      reactHooks.configs.flat.recommended,
    ],
    languageOptions: {
      globals: { ...globals.browser },
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname + "/ui" },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      // Callback props written as properties are checked strictly and can be destructured.
      "@typescript-eslint/method-signature-style": ["error", "property"],
      // A focused test left in a commit silently drops every other test of its file.
      "no-restricted-properties": [
        "error",
        ...["describe", "it", "test"].map((object) => ({
          object,
          property: "only",
          message: "Kein fokussierter Test im Repository: .only entfernen.",
        })),
      ],
    },
  },
);
