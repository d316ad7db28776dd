// What a click on a link of the rendered document does.
export { classifyLink, type LinkAction } from '@/lib/linkAction'
