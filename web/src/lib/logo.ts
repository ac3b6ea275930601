// The application logo (128 x 128), one of the embedded files; the sidebar shows it.
import logoUrl from "../assets/128x128.png";

export { logoUrl };
