// Builds the page (into ../dist by default; the native build names a dist/ in its own build
// folder) and runs the unit tests.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import preact from "@preact/preset-vite";
import { thirdPartyNotices } from "./notices/plugin";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The web view's user agent does not reliably name the platform, so the build decides.
function buildPlatform(): "macos" | "windows" | "linux" {
  if (process.platform === "darwin") return "macos";
  if (process.platform === "win32") return "windows";
  return "linux";
}

export default defineConfig({
  plugins: [
    preact(),
    thirdPartyNotices({
      webDir: here("."),
      packageList: here("../backend/third-party-packages.txt"),
      outFile: here("generated/third-party-notices.txt"),
    }),
  ],
  define: {
    __PLATFORM__: JSON.stringify(buildPlatform()),
  },
  base: "/",
  // Every asset is hashed and served from the embedded set, so nothing lives in public/.
  publicDir: false,
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
    // The logo is the bundle's icon, kept with the back end.
    fs: { allow: [".", "../backend/icons"] },
  },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    // The page must be exactly one stylesheet and one script bundle plus the on-demand notices.
    cssCodeSplit: false,
    // Never inline the logo as a data: address; it is one of the five embedded files.
    assetsInlineLimit: 0,
    // WebKitGTK supports module preloading natively; the polyfill would only add code.
    modulePreload: { polyfill: false },
    target: "es2022",
    sourcemap: false,
    rollupOptions: {
      input: {
        index: here("index.html"),
        // Its own entry, so the on-demand notices are always built as one separate script
        // even before any view imports them; the dynamic import reuses this chunk.
        "third-party-notices": here("src/third-party-notices.ts"),
      },
      // Keep the notices' default export, which the page reads after loading the script.
      preserveEntrySignatures: "exports-only",
      output: {
        // The one stylesheet is named after the page, like the script bundle.
        assetFileNames: (asset) =>
          (asset.names ?? []).some((name) => name.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "notices/**/*.test.ts", "build.test.ts"],
    restoreMocks: true,
  },
});
