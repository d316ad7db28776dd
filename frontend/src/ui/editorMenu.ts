// The entries of the editor context menu for one request, as data the menu component draws.
import { altKeyCombo, modKeyCombo, modShiftCombo } from '@/lib/platform'
import { PREVIEW_THEME_OPTIONS } from '@/lib/appSettings'
import type { EditorCtxRequest, TableOpId } from '@/engineApi/types'
import type { ViewMode } from '@/lib/docKinds'
import { MENU_SEP, tidyMenu, type MenuAction, type MenuItem } from './menuItem'

export type { EditorCtxRequest, TableOpId }

export interface EditorMenuState {
  ctx: EditorCtxRequest
  canReload: boolean
  pageFull: boolean
  focusMode: boolean
  showLineNumbers: boolean
  lineWrap: boolean
  plainText: boolean
  svg: boolean
  readLayout: string
  previewTheme: string
  barMode: string
  mode: ViewMode
}

export type FormatId =
  | 'plain'
  | 'h1'
  | 'h2'
  | 'h3'
  | 'h4'
  | 'h5'
  | 'h6'
  | 'bold'
  | 'italic'
  | 'quote'
  | 'codeBlock'
  | 'codeRow'
  | 'ul'
  | 'ol'
  | 'task'
  | 'link'

// What the main screen is asked to do; the names are the menu's events.
export type EditorMenuAction =
  | { type: 'refresh' | 'fullscreen' | 'copyImage' | 'exportPng' | 'barReset' | 'toggleFocus' }
  | { type: 'toggleLineNumbers' | 'toggleWrap' | 'formatMarkup' | 'search' | 'copyAll' | 'copyCode' | 'pasteCode' }
  | { type: 'barMode'; value: 'auto' | 'shown' | 'hidden' }
  | { type: 'copyAs'; value: 'wechat' | 'zhihu' }
  | { type: 'previewTheme' | 'layout'; value: string }
  | { type: 'mode'; value: ViewMode }
  | { type: 'op'; id: TableOpId }
  | { type: 'format'; id: FormatId }

// The editor menu's entries: menu items that carry the action to take.
export type MenuEntry = MenuItem<EditorMenuAction>
type ActionEntry = MenuAction<EditorMenuAction>

type Translate = (key: string) => string

// An action's row id: its type and, where it has one, its value or id.
function actionId(action: EditorMenuAction): string {
  if ('value' in action) return `${action.type}-${action.value}`
  if ('id' in action) return `${action.type}-${action.id}`
  return action.type
}

// Mode changes a request offers: none for code; from a rendered view the modes not shown;
// from a source view only `read`, and only in page fullscreen.
export function offeredModes(state: EditorMenuState): ViewMode[] {
  const { ctx, mode } = state
  if (ctx.engine === 'code') return []
  if (ctx.read) {
    if (ctx.engine === 'qd') return ['edit']
    return mode === 'split' ? ['edit', 'read'] : ['edit', 'split']
  }
  return state.pageFull && mode !== 'read' && ctx.engine !== 'qd' ? ['read'] : []
}

export function buildEditorMenu(state: EditorMenuState, t: Translate): MenuEntry[] {
  const { ctx } = state
  const markdown = !ctx.engine
  const read = !!ctx.read
  const frame = ctx.engine === 'frame'
  const code = ctx.engine === 'code'
  const mdEdit = markdown && !read
  const item = (label: string, action: EditorMenuAction, extra: Partial<ActionEntry> = {}): ActionEntry => ({
    kind: 'item',
    id: actionId(action),
    label,
    action,
    ...extra,
  })
  const format = (id: FormatId, shortcut?: string) => item(t(`workbench.ctx.${id}`), { type: 'format', id }, { shortcut })
  const op = (id: TableOpId, labelKey: string, extra: Partial<ActionEntry> = {}) =>
    item(t(`workbench.table.${labelKey}`), { type: 'op', id }, extra)
  const entries: MenuEntry[] = []
  const add = (when: boolean, ...list: MenuEntry[]) => {
    if (when) entries.push(...list)
  }

  add(state.canReload, item(t('workbench.ctx.reload'), { type: 'refresh' }))
  entries.push(
    item(t(state.pageFull ? 'workbench.ctx.exitFullscreen' : 'workbench.ctx.fullscreen'), { type: 'fullscreen' }, { shortcut: 'F11' }),
  )
  add(frame && ctx.frame === 'image', item(t('workbench.ctx.copyImage'), { type: 'copyImage' }))
  add(frame && ctx.frame === 'svg', item(t('workbench.ctx.exportPng'), { type: 'exportPng' }))
  add(frame, MENU_SEP, {
    kind: 'sub',
    id: 'bar',
    label: t('workbench.ctx.bar'),
    children: [
      ...(['auto', 'shown', 'hidden'] as const).map((value) =>
        item(t(`workbench.ctx.bar_${value}`), { type: 'barMode', value }, { checked: state.barMode === value }),
      ),
      MENU_SEP,
      item(t('workbench.ctx.barReset'), { type: 'barReset' }),
    ],
  })
  add(!frame, item(t('workbench.ctx.focusMode'), { type: 'toggleFocus' }, { checked: state.focusMode }))
  add(mdEdit, item(t('workbench.ctx.lineNumbers'), { type: 'toggleLineNumbers' }, { checked: state.showLineNumbers }))
  add(code, item(t('workbench.ctx.wordWrap'), { type: 'toggleWrap' }, { checked: state.lineWrap }))
  add(code && state.svg, item(t('workbench.ctx.formatMarkup'), { type: 'formatMarkup' }, { shortcut: `${modShiftCombo}F` }))

  const searchLabel = code ? (state.plainText ? 'searchText' : 'searchCode') : 'search'
  add(!frame, MENU_SEP, item(t(`workbench.ctx.${searchLabel}`), { type: 'search' }, { shortcut: `${modKeyCombo}F` }))
  add(!frame && !code && !mdEdit, item(t('workbench.ctx.copyAll'), { type: 'copyAll' }))
  add(mdEdit, {
    kind: 'sub',
    id: 'copy',
    label: t('workbench.ctx.copy'),
    children: [
      item(t('workbench.ctx.copySource'), { type: 'copyAll' }),
      item(t('workbench.ctx.copyWechat'), { type: 'copyAs', value: 'wechat' }),
      item(t('workbench.ctx.copyZhihu'), { type: 'copyAs', value: 'zhihu' }),
    ],
  })
  add(
    code,
    item(t(state.plainText ? 'workbench.ctx.copyText' : 'workbench.ctx.copyCode'), { type: 'copyCode' }, { shortcut: `${modKeyCombo}C` }),
    item(t(state.plainText ? 'workbench.ctx.pasteText' : 'workbench.ctx.pasteCode'), { type: 'pasteCode' }, { shortcut: `${modKeyCombo}V` }),
  )

  entries.push(MENU_SEP)
  add(markdown && read, {
    kind: 'sub',
    id: 'previewTheme',
    label: t('workbench.ctx.previewTheme'),
    children: PREVIEW_THEME_OPTIONS.map((o) =>
      item(t(o.labelKey), { type: 'previewTheme', value: o.value }, { checked: state.previewTheme === o.value }),
    ),
  })
  add(!code && !frame && state.mode !== 'split', {
    kind: 'sub',
    id: 'layout',
    label: t('workbench.ctx.layout'),
    children: ['narrow', 'medium', 'wide', 'full'].map((value) =>
      item(t(`workbench.ctx.layout_${value}`), { type: 'layout', value }, { checked: state.readLayout === value }),
    ),
  })
  const modeKeys: Record<ViewMode, string> = { edit: 'E', split: 'W', read: 'R' }
  for (const mode of offeredModes(state)) {
    entries.push(item(t(`workbench.ctx.to_${mode}`), { type: 'mode', value: mode }, { shortcut: `${altKeyCombo}${modeKeys[mode]}` }))
  }

  if (mdEdit) {
    entries.push(
      MENU_SEP,
      ctx.inTable
        ? {
            kind: 'sub',
            id: 'table',
            label: t('workbench.ctx.table'),
            children: [
              op('insert', 'insert'),
              MENU_SEP,
              op('row-before', 'rowBefore'),
              op('row-after', 'rowAfter'),
              op('row-delete', 'rowDelete', { danger: true }),
              MENU_SEP,
              op('col-before', 'colBefore'),
              op('col-after', 'colAfter'),
              op('col-delete', 'colDelete', { danger: true }),
              MENU_SEP,
              op('normalize', 'normalize'),
              op('align-wide', 'alignWide', { disabled: !ctx.wideAlignable }),
            ],
          }
        : op('insert', 'insert'),
      {
        kind: 'sub',
        id: 'heading',
        label: t('workbench.ctx.heading'),
        children: [
          format('plain'),
          ...([1, 2, 3, 4, 5, 6] as const).map((n) => format(`h${n}`, `${modKeyCombo}${n}`)),
        ],
      },
      MENU_SEP,
      format('bold', `${modKeyCombo}B`),
      format('italic', `${modKeyCombo}I`),
      format('quote'),
      format('codeBlock', `${modShiftCombo}C`),
      format('codeRow'),
      MENU_SEP,
      format('ul'),
      format('ol'),
      format('task'),
      MENU_SEP,
      format('link', `${modKeyCombo}K`),
    )
  }
  return tidyMenu(entries)
}
