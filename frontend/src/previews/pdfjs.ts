// The PDF library, loaded on first use with its worker module from the bundle. Its data files
// (character maps, standard fonts, wasm decoders, colour profiles) are copied into the bundle by
// the page build and fetched by the worker from the page's own scheme.
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url'

type Pdfjs = typeof import('pdfjs-dist')

let loading: Promise<Pdfjs> | null = null

export function loadPdfjs(): Promise<Pdfjs> {
  loading ??= import('pdfjs-dist').then((lib) => {
    lib.GlobalWorkerOptions.workerSrc = workerUrl
    return lib
  })
  loading.catch(() => (loading = null))
  return loading
}

const dataUrl = (dir: string) => new URL(`pdfjs/${dir}/`, document.baseURI).href

export async function openPdf(bytes: Uint8Array) {
  const lib = await loadPdfjs()
  const task = lib.getDocument({
    data: bytes,
    isEvalSupported: false,
    useWorkerFetch: true,
    cMapUrl: dataUrl('cmaps'),
    cMapPacked: true,
    standardFontDataUrl: dataUrl('standard_fonts'),
    wasmUrl: dataUrl('wasm'),
    iccUrl: dataUrl('iccs'),
  })
  try {
    return await task.promise
  } catch (e) {
    void task.destroy()
    throw e
  }
}

export type PdfDocument = Awaited<ReturnType<typeof openPdf>>
