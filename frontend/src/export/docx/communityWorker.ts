// The community Word builder off the page's thread: parsing and writing a long document is
// seconds of work that would otherwise freeze the window. What only the page can do (diagrams,
// pictures, highlighting) is asked of it by message and answered by message.
import { buildCommunityDocx, type CommunityPage } from './communityBuild'
import type { FromCommunityWorker, ToCommunityWorker } from './communityMessages'

let asked = 0
const answers = new Map<number, (value: unknown) => void>()

const post = (message: FromCommunityWorker, transfer: Transferable[] = []) => self.postMessage(message, { transfer })

function ask<K extends keyof CommunityPage>(what: K, args: Parameters<CommunityPage[K]>): ReturnType<CommunityPage[K]> {
  const id = ++asked
  return new Promise<unknown>((resolve) => {
    answers.set(id, resolve)
    post({ kind: 'ask', id, what, args })
  }) as ReturnType<CommunityPage[K]>
}

const page: CommunityPage = {
  diagram: (...args) => ask('diagram', args),
  picture: (...args) => ask('picture', args),
  tokens: (...args) => ask('tokens', args),
}

self.onmessage = async (e: MessageEvent<ToCommunityWorker>) => {
  const message = e.data
  if (message.kind === 'answer') {
    answers.get(message.id)?.(message.value)
    answers.delete(message.id)
    return
  }
  try {
    const built = await buildCommunityDocx(message.markdown, message.options, page)
    post({ kind: 'done', built }, [built.bytes])
  } catch (err) {
    post({ kind: 'failed', message: err instanceof Error ? err.message : String(err) })
  }
}
