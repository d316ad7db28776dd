import { requestOf } from '../shell/bridge'

// A stand-in for the host's bridge in page tests: answers each request with `answer`.
export interface SentRequest {
  cmd: string
  args: Record<string, unknown>
}

// The window operations of the host's table (the title bar's buttons, the version, the system
// clipboard), which the fakes answer apart from the commands they stand in for.
export function isWindowOperation(cmd: string): boolean {
  return cmd === 'app_version' || cmd.startsWith('clipboard_') || cmd.startsWith('window_')
}

export type Answer = (req: SentRequest) => Promise<{ ok: true; value: unknown } | { ok: false; error: unknown }>

// The key the stand-in bridge gives the page for the preview frames' messages.
export const TEST_FRAME_KEY = 'frame-key-for-tests'

export function installFakeBridge(answer: Answer): SentRequest[] {
  const sent: SentRequest[] = []
  window.__tvBridge = {
    frameKey: TEST_FRAME_KEY,
    async post(text: string, strings?: string[]) {
      const req = requestOf(text, strings)
      sent.push(req)
      return JSON.stringify(await answer(req))
    },
  }
  return sent
}
