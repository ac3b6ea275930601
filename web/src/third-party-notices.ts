// The licence notices shown by the licences dialog; kept in their own script, loaded on demand.
// Regenerated from the installed packages before each release.

const notices = `Pellora Virorov Uvoride - Third-Party Software Notices

This product includes software developed by third parties. Each component is
provided under its own licence, whose full text follows; we thank the authors
of these projects.

The full notices are generated before each release.
`;

export default notices;
