// The application logo (128 x 128), one of the embedded files; the sidebar shows it.
// It is the bundle's own 128 x 128 icon, so the window, the desktop and the page show one drawing.
import logoUrl from "../../../backend/icons/128x128.png";

export { logoUrl };
