// The transport to the host. The host injects `window.__tvBridge` into the top frame of the
// page origin; `post` sends one request text and resolves with the host's reply text.
// Events and channel messages come back through `window.__tvShell`, which the host calls
// by evaluating script in the page.

export interface HostBridge {
  post(text: string): Promise<unknown>
}

export interface ShellReceiver {
  emit(event: string, payload: unknown): void
  channel(id: number, message: unknown): void
}

declare global {
  interface Window {
    __tvBridge?: HostBridge
    __tvShell?: ShellReceiver
  }
}

export type RequestKind = 'command' | 'shell'

// Answer envelope of the host: the error keeps its form (command error object or text).
type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown }

// Sends one request; resolves with its value, rejects with the host's error value.
export async function post(kind: RequestKind, cmd: string, args: unknown, replacer?: (key: string, value: unknown) => unknown): Promise<unknown> {
  const bridge = window.__tvBridge
  if (!bridge) throw 'the host bridge is not available'
  const text = JSON.stringify({ kind, cmd, args }, replacer)
  let reply: unknown
  try {
    reply = await bridge.post(text)
  } catch (e) {
    throw e instanceof Error ? e.message : String(e)
  }
  const envelope = JSON.parse(String(reply)) as Envelope
  if (envelope.ok) return envelope.value
  throw envelope.error
}
