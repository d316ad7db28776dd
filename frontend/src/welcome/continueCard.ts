// The continue card's facts of the last document, loaded whenever its path changes; an older
// answer never overwrites a newer one, and any failure leaves the card without facts.
import { ref, watch, type Ref } from 'vue'
import { fileCategory } from '@/lib/fileCategory'
import { parentPath } from '@/lib/paths'
import { allowAssetDir, getFileMeta, readFile } from '@/native'
import { bodyFacts, type BodyFacts } from './excerpt'

export const EXCERPT_MAX_BYTES = 262_144

export interface ContinueFacts {
  mtimeMs: number | null
  size: number | null
  body: BodyFacts | null
  encoding: string
}

const empty = (): ContinueFacts => ({ mtimeMs: null, size: null, body: null, encoding: '' })

export function useContinueFacts(path: Ref<string | null>): Ref<ContinueFacts> {
  const facts = ref<ContinueFacts>(empty())
  let run = 0
  watch(
    path,
    async (current) => {
      const mine = ++run
      facts.value = empty()
      if (!current || !['md', 'text', 'code'].includes(fileCategory(current))) return
      try {
        const meta = await getFileMeta(current)
        if (mine !== run) return
        facts.value = { ...empty(), mtimeMs: meta.mtimeMs, size: meta.size }
        if (meta.size > EXCERPT_MAX_BYTES) return
        // The file was opened before, so its folder was allowed then; this run of the host
        // allows it again before reading, as opening it would.
        await allowAssetDir(parentPath(current))
        const read = await readFile(current)
        if (mine !== run) return
        facts.value = { mtimeMs: meta.mtimeMs, size: meta.size, body: bodyFacts(read.content), encoding: read.encoding.toUpperCase() }
      } catch {
        // The card shows what it has; the welcome screens report no failures of their own.
      }
    },
    { immediate: true },
  )
  return facts
}
