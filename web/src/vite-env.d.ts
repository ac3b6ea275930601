/// <reference types="vite/client" />

// Set by the build (vite.config.ts): the platform the page was built for.
declare const __PLATFORM__: "macos" | "windows" | "linux";

interface ImportMetaEnv {
  readonly VITE_PELLORA_API_ORIGIN?: string;
  readonly VITE_PELLORA_WEB_ORIGIN?: string;
  readonly VITE_PELLORA_ERROR_REPORTING_DSN?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
