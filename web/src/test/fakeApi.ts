// A stand-in for the vendor's web API as the page's fetch sees it: answers by method and path,
// records every request with its headers and body.
export interface ApiRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: string | null;
}

export interface ApiAnswer {
  status?: number;
  /** A value sent as JSON, or a text sent as it is. */
  body?: unknown;
}

export type ApiRoute = (request: ApiRequest) => ApiAnswer | Promise<ApiAnswer>;

export interface FakeApi {
  fetch: (url: string, init?: RequestInit) => Promise<Response>;
  requests: ApiRequest[];
  /** Requests for one path, in order. */
  to(path: string): ApiRequest[];
}

export const fakeApiBase = "https://api.test/api";

/** Routes are keyed "METHOD /path"; a route that is missing answers 404. "offline" refuses every request. */
export function fakeApi(routes: Record<string, ApiRoute> | "offline"): FakeApi {
  const requests: ApiRequest[] = [];
  return {
    requests,
    to: (path) => requests.filter((r) => r.path === path),
    async fetch(url, init = {}) {
      const headers: Record<string, string> = {};
      new Headers(init.headers).forEach((value, key) => (headers[key] = value));
      const path = new URL(url).pathname.replace(/^\/api/, "");
      const request = { method: init.method ?? "GET", path, headers, body: (init.body as string | undefined) ?? null };
      requests.push(request);
      if (routes === "offline") throw new TypeError("Load failed");
      const route = routes[`${request.method} ${path}`];
      const answer = route ? await route(request) : { status: 404, body: { message: "Not found" } };
      const body = answer.body === undefined ? "" : typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
      return new Response(body, { status: answer.status ?? 200, headers: { "Content-Type": "application/json" } });
    },
  };
}
