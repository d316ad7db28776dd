// Document templates for "new file" and the welcome screens. Bodies are built when read, so a
// date inside them is the date of each creation.

export interface DocTemplate {
  id: string
  name: string
  content: string
  contentHtml?: string
}

// The zh-CN short date of the page's locale formatting (2026/12/14, 2027/1/5).
export function shortDate(now: Date = new Date()): string {
  return new Intl.DateTimeFormat('zh-CN', { year: 'numeric', month: 'numeric', day: 'numeric' }).format(now)
}

const fillDate = (body: string): string => body.replace('{{DATE}}', shortDate())

const NOTE_MD = [
  '# 笔记标题',
  '',
  '> 日期：{{DATE}}',
  '> 标签：',
  '',
  '## 背景',
  '',
  '## 要点',
  '',
  '- ',
  '',
  '## 详情',
  '',
  '## 待办',
  '',
  '- [ ] ',
  '',
  '## 参考',
  '',
  '- ',
  '',
].join('\n')

const EMPTY_P = '<p><br></p>'

const NOTE_HTML =
  '<h1>笔记标题</h1><blockquote><p>日期：{{DATE}}</p><p>标签：</p></blockquote>' +
  ['背景', '要点', '详情', '待办', '参考'].map((h) => `<h2>${h}</h2>${EMPTY_P}`).join('')

// One table: a header row and body rows; empty cells are left blank.
interface PlanTable {
  head: string[]
  rows: string[][]
}

interface PlanSection {
  title: string
  subs?: string[]
  table?: PlanTable
  list?: string[]
}

const PLAN_TITLE = 'XX 项目建设方案'
const PLAN: PlanSection[] = [
  {
    title: '一、项目概述',
    subs: ['1.1 项目背景', '1.2 建设目标', '1.3 建设依据', '1.4 术语与缩略语'],
    table: { head: ['术语', '说明'], rows: [['', '']] },
  },
  { title: '二、需求分析', subs: ['2.1 现状与痛点', '2.2 功能需求', '2.3 非功能需求'] },
  {
    title: '三、总体设计',
    subs: ['3.1 设计原则', '3.2 总体架构', '3.3 技术选型'],
    table: {
      head: ['层次', '选型', '说明'],
      rows: ['操作系统', '数据库', '中间件', '应用架构'].map((r) => [r, '', '']),
    },
  },
  {
    title: '四、功能设计',
    table: { head: ['序号', '功能模块', '功能描述'], rows: ['1', '2', '3'].map((n) => [n, '', '']) },
  },
  {
    title: '五、接口设计',
    table: { head: ['序号', '对接系统', '接口名称', '方向', '方式'], rows: [['1', '', '', '', '']] },
  },
  {
    title: '六、实施计划',
    table: {
      head: ['阶段', '内容', '交付物', '周期'],
      rows: [
        ['一', '需求调研', '调研报告', '2 周'],
        ['二', '设计开发', '系统原型', '4 周'],
        ['三', '部署上线', '验收报告', '2 周'],
      ],
    },
  },
  { title: '七、培训方案', table: { head: ['对象', '内容', '形式', '课时'], rows: [['', '', '', '']] } },
  { title: '八、售后服务', list: ['质保期：', '响应时效：', '服务方式：'] },
]

function mdTable(table: PlanTable): string {
  const row = (cells: string[]) => `| ${cells.map((c) => c || ' ').join(' | ')} |`
  return [row(table.head), row(table.head.map(() => '---')), ...table.rows.map(row)].join('\n')
}

function planMarkdown(): string {
  const blocks: string[] = [`# ${PLAN_TITLE}`]
  for (const section of PLAN) {
    blocks.push(`## ${section.title}`)
    for (const sub of section.subs ?? []) blocks.push(`### ${sub}`)
    if (section.table) blocks.push(mdTable(section.table))
    if (section.list) blocks.push(section.list.map((item) => `- ${item}`).join('\n'))
  }
  return `${blocks.join('\n\n')}\n`
}

function htmlTable(table: PlanTable): string {
  const cell = (tag: 'th' | 'td', text: string) => `<${tag}>${text || '<br>'}</${tag}>`
  const head = `<tr>${table.head.map((c) => cell('th', c)).join('')}</tr>`
  const rows = table.rows.map((r) => `<tr>${r.map((c) => cell('td', c)).join('')}</tr>`).join('')
  return `<table style="width: 100%; border-collapse: collapse;"><tbody>${head}${rows}</tbody></table>`
}

// Every heading without a table under it gets an empty paragraph; a table follows the last
// heading of its section.
function planHtml(): string {
  let html = `<h1>${PLAN_TITLE}</h1>${EMPTY_P}`
  for (const section of PLAN) {
    const subs = section.subs ?? []
    const tableUnderH2 = !!section.table && subs.length === 0
    html += `<h2>${section.title}</h2>`
    if (!tableUnderH2 && !section.list) html += EMPTY_P
    subs.forEach((sub, i) => {
      html += `<h3>${sub}</h3>`
      if (!(section.table && i === subs.length - 1)) html += EMPTY_P
    })
    if (section.table) html += htmlTable(section.table)
    if (section.list) html += `<ul>${section.list.map((item) => `<li>${item}</li>`).join('')}</ul>`
  }
  return html
}

function template(id: string, name: string, content: () => string, contentHtml?: () => string): DocTemplate {
  const t = { id, name } as DocTemplate
  Object.defineProperty(t, 'content', { get: content, enumerable: true })
  if (contentHtml) Object.defineProperty(t, 'contentHtml', { get: contentHtml, enumerable: true })
  return t
}

export const docTemplates: readonly DocTemplate[] = [
  template('blank', '空白文档', () => ''),
  template('note', '笔记模板', () => fillDate(NOTE_MD), () => fillDate(NOTE_HTML)),
  template('bid', '方案骨架', planMarkdown, planHtml),
]
