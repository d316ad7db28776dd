import { requestOf } from '../shell/bridge'

// A stand-in for the host's bridge in page tests: answers each request with `answer`.
export interface SentRequest {
  kind: string
  cmd: string
  args: Record<string, unknown>
}

export type Answer = (req: SentRequest) => Promise<{ ok: true; value: unknown } | { ok: false; error: unknown }>

export function installFakeBridge(answer: Answer): SentRequest[] {
  const sent: SentRequest[] = []
  window.__tvBridge = {
    async post(text: string, strings?: string[]) {
      const req = requestOf(text, strings)
      sent.push(req)
      return JSON.stringify(await answer(req))
    },
  }
  return sent
}
