import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { setLanguage } from '@/i18n'
import type { SearchHit } from '@/native'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { useSearchStore } from './search'
import { useWorkspaceStore } from '@/stores/workspace'

const hit = (n: number, relPath = 'a.md'): SearchHit => ({
  path: `/ws/${relPath}`,
  relPath,
  line: n,
  column: 1,
  lineText: `line ${n}`,
  matchStart: 0,
  matchEnd: 4,
})

let host: FakeHost
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost()
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] })
})
afterEach(() => {
  vi.useRealTimers()
  setLanguage('zh-CN')
})

function withQuery(query: string) {
  useWorkspaceStore().root = '/ws'
  const search = useSearchStore()
  search.query = query
  return search
}

// Starts a run and waits until the host holds its call.
async function start(search: ReturnType<typeof useSearchStore>) {
  const done = search.run()
  await vi.waitFor(() => expect(host.searches.length).toBeGreaterThan(0))
  return { done, call: host.searches.at(-1)! }
}

const frame = () => vi.advanceTimersToNextFrame()

describe('search store run', () => {
  it.each([
    ['without a workspace', null, 'needle', '请先打开工作区'],
    ['with a blank query', '/ws', '  \t', '请输入搜索词'],
  ])('refuses %s, in both languages, without asking the host', async (_name, root, query, text) => {
    for (const lang of ['zh-CN', 'en-US']) {
      setLanguage(lang)
      useWorkspaceStore().root = root
      const search = useSearchStore()
      search.query = query
      await search.run()
      expect(search.error).toBe(text)
    }
    expect(host.calls('search_in_files')).toEqual([])
  })

  it('asks for the 500 hits it keeps, with the untrimmed query and the flags', async () => {
    const search = withQuery(' foo ')
    search.caseSensitive = true
    search.includeGlob = '*.md'
    const { done, call } = await start(search)
    expect(call.query).toEqual({ root: '/ws', query: ' foo ', caseSensitive: true, isRegex: false, includeGlob: '*.md', maxResults: 500 })
    call.answer(0)
    await done
  })

  it('adds the hits of one frame in one batch and keeps the previous total until the answer', async () => {
    const search = withQuery('line')
    search.total = 7
    const { done, call } = await start(search)
    expect(search.searching).toBe(true)
    call.send(hit(1))
    call.send(hit(2))
    expect(search.hits).toEqual([])
    frame()
    expect(search.hits.map((h) => h.line)).toEqual([1, 2])
    call.send(hit(3))
    // The answer flushes what is pending without waiting for the frame.
    call.answer(3)
    await done
    expect(search.hits.map((h) => h.line)).toEqual([1, 2, 3])
    expect(search.total).toBe(3)
    expect(search.searching).toBe(false)
    frame()
    expect(search.hits).toHaveLength(3)
  })

  it('keeps 500 of 600 hits, stops "searching" at 500, and shows the answered 600', async () => {
    const search = withQuery('line')
    const { done, call } = await start(search)
    for (let i = 1; i <= 300; i++) call.send(hit(i))
    frame()
    expect(search.searching).toBe(true)
    for (let i = 301; i <= 600; i++) call.send(hit(i))
    expect(search.searching).toBe(false)
    frame()
    expect(search.hits).toHaveLength(500)
    expect(search.hits.at(-1)!.line).toBe(500)
    expect(search.total).toBe(0)
    call.answer(600)
    await done
    expect(search.total).toBe(600)
    expect(search.hits).toHaveLength(500)
  })

  it("drops an older run's late hits, pending batch, answer and failure", async () => {
    const search = withQuery('old')
    const first = await start(search)
    first.call.send(hit(1, 'old.md'))
    search.query = 'new'
    const second = await start(search)
    frame()
    first.call.send(hit(2, 'old.md'))
    second.call.send(hit(1, 'new.md'))
    frame()
    first.call.fail('INVALID_ARG', 'late')
    await first.done
    expect(search.error).toBe('')
    expect(search.searching).toBe(true)
    second.call.answer(1)
    await second.done
    expect(search.hits.map((h) => h.relPath)).toEqual(['new.md'])
    expect(search.total).toBe(1)

    // An older answer arriving after the newer one changes nothing either.
    search.query = 'third'
    const third = await start(search)
    const fourth = await start(search)
    fourth.call.answer(4)
    await fourth.done
    third.call.send(hit(9))
    third.call.answer(99)
    await third.done
    expect(search.total).toBe(4)
    expect(search.hits).toEqual([])
  })

  it('shows the catalogue text of a failure code, not the host message', async () => {
    const search = withQuery('(')
    search.isRegex = true
    search.total = 5
    const { done, call } = await start(search)
    call.fail('INVALID_ARG', '正则无效: missing )')
    await done
    expect(search.error).toBe('参数无效')
    expect(search.searching).toBe(false)
    expect(search.total).toBe(5)
  })

  it('clear empties hits, total and error', async () => {
    const search = withQuery('line')
    const { done, call } = await start(search)
    call.send(hit(1))
    call.answer(1)
    await done
    await flushPromises()
    search.error = 'x'
    search.clear()
    expect([search.hits, search.total, search.error]).toEqual([[], 0, ''])
  })
})
