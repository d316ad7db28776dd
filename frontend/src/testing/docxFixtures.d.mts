// The types of docxFixtures.mjs: each builder answers the bytes of a Word file.
type Docx = Promise<Uint8Array>

export const PNG_BYTES: Uint8Array
export function reportDocx(): Docx
export function notesDocx(): Docx
export function journeyReportDocx(): Docx
export function journeyNotesDocx(): Docx
export function scanDocx(): Docx
export function textDocx(length: number): Docx
export function emfDocx(): Docx
export function entityDocx(encoding?: 'utf-8' | 'utf-16le'): Docx
export function entityPartDocx(name: string): Docx
export function bombDocx(): Docx
export function withDeclaredSize(zipBytes: Uint8Array, name: string, declared: number): Uint8Array
export function understatedDocx(): Docx
export function svgMediaDocx(): Docx
export type HostileArchive = [name: string, make: () => Docx, refusal: 'doctype' | 'mismatch']
export function hostileArchives(base: Uint8Array, main: string): HostileArchive[]
export function hostileDocxFiles(): Promise<HostileArchive[]>
