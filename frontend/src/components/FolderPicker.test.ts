import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { BrowseEntry, BrowseResult } from '@/native'
import { installFakeBridge, type SentRequest } from '@/testing/testBridge'
import { useFilePickerStore } from '@/stores/filePicker'
import { effectiveSaveName, passesExtFilter, samePickerPath } from '@/lib/pickerNames'
import { vTip } from '@/ui/tip'
import FolderPicker from './FolderPicker.vue'

const entry = (folder: string, name: string, hidden = name.startsWith('.')): BrowseEntry => ({
  name,
  path: `${folder}/${name}`,
  hidden,
})

// A small tree: /home/me with folders and files.
const TREE: Record<string, { dirs: string[]; files: string[] }> = {
  '/home/me': { dirs: ['.cache', 'docs'], files: ['a.md', 'b.txt', '.hidden.md'] },
  '/home/me/docs': { dirs: [], files: [] },
  '/home': { dirs: ['me'], files: [] },
}

let sent: SentRequest[]
let held: Array<() => void> = []
let holdNext = false
function listing(path: string, args: Record<string, unknown>, selected: string | null = null): BrowseResult {
  const node = TREE[path]
  return {
    path,
    parent: path === '/' ? null : path.slice(0, path.lastIndexOf('/')) || '/',
    dirs: node.dirs.map((n) => entry(path, n)),
    files: args.includeFiles ? node.files.map((n) => entry(path, n)) : [],
    selected,
    places: [{ name: 'me', path: '/home/me', kind: 'home', hidden: false }],
    roots: [{ name: '/', path: '/', kind: 'root', hidden: false }],
    truncated: false,
  }
}

let wrapper: VueWrapper | undefined
beforeEach(() => {
  setActivePinia(createPinia())
  held = []
  holdNext = false
  sent = installFakeBridge(async ({ cmd, args }) => {
    if (cmd !== 'browse_dirs') return { ok: true as const, value: null }
    if (holdNext) {
      holdNext = false
      await new Promise<void>((resolve) => held.push(resolve))
    }
    const path = (args.path as string | null) ?? '/home/me'
    if (!path.startsWith('/')) return { ok: false as const, error: { code: 'INVALID_ARG', message: 'invalid argument: 请输入完整路径' } }
    if (TREE[path]) return { ok: true as const, value: listing(path, args) }
    const folder = path.slice(0, path.lastIndexOf('/'))
    if (TREE[folder] && args.allowMissing) return { ok: true as const, value: listing(folder, args, path) }
    const name = path.slice(folder.length + 1)
    if (TREE[folder]?.files.includes(name) && args.includeFiles) return { ok: true as const, value: listing(folder, args, path) }
    return { ok: false as const, error: { code: 'NOT_FOUND', message: `path not found: 路径不存在: ${path}` } }
  })
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

async function openPicker(props: Record<string, unknown>) {
  wrapper = mount(FolderPicker, {
    attachTo: document.body,
    props: { visible: false, title: 'T', ...props },
    global: { directives: { tip: vTip } },
  })
  await wrapper.setProps({ visible: true })
  await flushPromises()
  return wrapper
}

const rows = (w: VueWrapper) => w.findAll('.fp-row').map((r) => r.text())
const confirmButton = (w: VueWrapper) => w.find('[data-tv-action="picker-confirm"]')

describe('picker names', () => {
  it.each([
    ['notes', 'md', 'notes.md'],
    ['notes.txt', 'md', 'notes.txt'],
    [' notes ', '.md', 'notes.md'],
    ['notes.', 'md', 'notes..md'],
    ['notes', '', 'notes'],
  ])('%s with %s is %s', (typed, ext, name) => {
    expect(effectiveSaveName(typed, ext)).toBe(name)
  })

  it.each([
    ['/home/me/', '/home/me', true],
    ['/', '/', true],
    ['/home/Me', '/home/me', false],
    ['C:/Users/', 'c:\\users', true],
  ])('%s and %s are the same place: %s', (a, b, same) => {
    expect(samePickerPath(a, b)).toBe(same)
  })

  it('filters files by extension, case-insensitively, with or without a leading dot', () => {
    expect(['a.DOCX', 'b.doc', 'c', 'd.docx.bak'].filter((n) => passesExtFilter(n, ['.docx']))).toEqual(['a.DOCX'])
    expect(passesExtFilter('c', [])).toBe(true)
  })
})

describe('FolderPicker', () => {
  it('save mode: the name gets the extension, an existing file turns the button into replace, bad names disable it', async () => {
    const w = await openPicker({ mode: 'save', initialPath: '/home/me', defaultName: 'x', ext: 'md' })
    expect(sent[0].args).toEqual({ path: '/home/me', includeFiles: true, allowMissing: true })
    const name = w.find('.fp-name-ipt')
    await name.setValue('notes')
    expect(w.find('.fp-current').text()).toBe('将保存到：/home/me/notes.md')
    expect(confirmButton(w).text()).toBe('保存')

    // POSIX names keep their letter case: A.md is another file than a.md.
    await name.setValue('A')
    expect(confirmButton(w).text()).toBe('保存')
    await name.setValue('a')
    expect(confirmButton(w).text()).toBe('覆盖保存')
    expect(w.find('.fp-name-warn').text()).toBe('同名文件已存在，确认后将覆盖')

    await name.setValue('a<b')
    expect(w.find('.fp-name-err').text()).toBe('文件名不能包含 \\ / : * ? " < > |')
    expect(confirmButton(w).attributes('disabled')).toBeDefined()

    await name.setValue('docs.md')
    await name.setValue('docs')
    expect(confirmButton(w).attributes('disabled')).toBeUndefined()
    await w.setProps({ ext: '' })
    expect(w.find('.fp-name-err').text()).toBe('同名文件夹已存在，请换一个文件名')

    await w.setProps({ ext: 'md' })
    await name.setValue('fresh')
    await confirmButton(w).trigger('click')
    expect(w.emitted('save')).toEqual([['/home/me/fresh.md']])

    // Enter saves too, and its key goes no further than the picker.
    await name.setValue('typed')
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })
    name.element.dispatchEvent(enter)
    expect(w.emitted('save')!.at(-1)).toEqual(['/home/me/typed.md'])
    expect(enter.defaultPrevented).toBe(true)
  })

  it('an initial path naming a missing file opens its folder with the name filled in', async () => {
    const w = await openPicker({ mode: 'save', initialPath: '/home/me/new.md', ext: 'md' })
    expect(w.find('.fp-path').element).toHaveProperty('value', '/home/me')
    expect(w.find('.fp-name-ipt').element).toHaveProperty('value', 'new.md')
  })

  it('file mode: hidden entries wait for the switch, a click selects, a double click opens', async () => {
    const w = await openPicker({ mode: 'file', initialPath: '/nowhere' })
    // An unusable initial path falls back to the default start without an error.
    expect(w.find('.fp-error').exists()).toBe(false)
    expect(rows(w)).toEqual(['docs', 'a.md', 'b.txt'])
    expect(confirmButton(w).attributes('disabled')).toBeDefined()
    await w.find('.fp-hidden-ipt').setValue(true)
    expect(rows(w)).toEqual(['.cache', 'docs', 'a.md', 'b.txt', '.hidden.md'])

    await w.findAll('.fp-file')[0].trigger('click')
    expect(w.find('.fp-current').text()).toBe('将打开：/home/me/a.md')
    await w.findAll('.fp-file')[1].trigger('dblclick')
    expect(w.emitted('select')).toEqual([['/home/me/b.txt']])
  })

  it('file mode: a typed path and Return open the file it names, and only list a folder it names', async () => {
    const w = await openPicker({ mode: 'file' })
    const path = w.find('.fp-path')
    await path.setValue('/home/me/docs')
    await path.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(w.emitted('select')).toBeUndefined()
    expect(path.element).toHaveProperty('value', '/home/me/docs')
    await path.setValue('/home/me/a.md')
    await path.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(w.emitted('select')).toEqual([['/home/me/a.md']])
  })

  it('a path that cannot be listed shows the error and keeps the current listing', async () => {
    const w = await openPicker({ mode: 'open' })
    const path = w.find('.fp-path')
    await path.setValue('relative/x')
    await path.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(w.find('.fp-error').text()).toBe('无法打开「relative/x」：参数无效')
    expect(path.element).toHaveProperty('value', '/home/me')
    expect(rows(w)).toEqual(['docs'])
    await confirmButton(w).trigger('click')
    expect(w.emitted('select')).toEqual([['/home/me']])
  })

  it('drops an answer that arrives after a newer request', async () => {
    const w = await openPicker({ mode: 'open' })
    holdNext = true
    await w.find('[data-tv-entry="docs"]').trigger('click')
    await w.find('.fp-icon-btn').trigger('click')
    await flushPromises()
    expect(w.find('.fp-path').element).toHaveProperty('value', '/home')
    held.forEach((release) => release())
    await flushPromises()
    expect(w.find('.fp-path').element).toHaveProperty('value', '/home')
  })

  it('Escape cancels, except while an input method composes', async () => {
    const w = await openPicker({ mode: 'open' })
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', isComposing: true }))
    expect(w.emitted('cancel')).toBeUndefined()
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(w.emitted('cancel')).toHaveLength(1)
  })
})

describe('filePicker store', () => {
  it('a second open answers the first with null', async () => {
    const store = useFilePickerStore()
    const first = store.open({ mode: 'file', title: 'A' })
    const second = store.open({ mode: 'save', title: 'B' })
    expect(await first).toBeNull()
    expect(store.request.title).toBe('B')
    store.close('/x/y.md')
    expect(await second).toBe('/x/y.md')
    expect(store.visible).toBe(false)
  })
})


describe('the field that takes the keys as the picker opens', () => {
  const field = (mode: string) => document.querySelector<HTMLInputElement>(mode === 'save' ? '.fp-name-ipt' : '.fp-path')!
  const selectedText = (f: HTMLInputElement) => f.value.slice(f.selectionStart ?? 0, f.selectionEnd ?? 0)

  it.each([
    // mode, initial path, default name, field's text once the listing came
    ['file', '', '', '/home/me'],
    ['save', '/home/me/notes.md', '未命名.md', 'notes.md'],
  ])('%s mode: the text the listing brings is all selected, and typing replaces it', async (mode, initialPath, defaultName, answered) => {
    holdNext = true
    await openPicker({ mode, initialPath, defaultName, ext: 'md' })
    expect(document.activeElement).toBe(field(mode))
    held.shift()!()
    await flushPromises()
    expect(field(mode).value).toBe(answered)
    expect(selectedText(field(mode))).toBe(answered)
  })

  it('keeps what was typed while the listing was pending, and the caret after navigating by the path field', async () => {
    holdNext = true
    await openPicker({ mode: 'save', initialPath: '/home/me/notes.md', defaultName: '未命名.md', ext: 'md' })
    const name = field('save')
    name.value = 'mine.md'
    name.dispatchEvent(new Event('input'))
    held.shift()!()
    await flushPromises()
    expect(name.value).toBe('mine.md')

    const path = field('file')
    path.focus()
    path.value = '/home/me/docs'
    path.dispatchEvent(new Event('input'))
    path.setSelectionRange(path.value.length, path.value.length)
    path.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await flushPromises()
    expect(selectedText(path)).toBe('')
  })
})
