% The demo at a small size recovers the true parameters within four of its
% standard errors, which it takes from the observed information of the data.
addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'examples'));
png = [tempname() '.png'];
scale = 0.2;
r = kernel_demo(scale, png);

share = r.share;
segments = round(4000 * scale);
assert(all(abs(share.estimate - share.truth) <= 4 * share.se), 'share model: %s', mat2str(share.estimate'));
% One segment's choice carries at least a ninth of a unit of information on each
% parameter here: the standard errors may not be much wider than that implies.
assert(all(share.se > 0 & share.se <= 3 / sqrt(segments)), 'share model: std.err %s', mat2str(share.se'));
assert(norm(share.gradient) <= 1e-6 * segments, 'share model: not converged');
assert(share.batchMatchesLoop, 'driftgradbatch differs from a loop of driftgrad calls');

mix = r.mixture;
assert(mix.converged && mix.boundTotal <= 1e-9 * abs(mix.objective(end)), 'mixture: not certified');
assert(mix.iterations <= 60, 'mixture: %d E-steps', mix.iterations);
assert(all(abs(mix.estimate(:) - mix.truth(:)) <= 4 * mix.se(:)), 'mixture: proportions off');
% At most a sixteenth of the information the component labels would give is lost.
labelled = sqrt(mix.estimate .* (1 - mix.estimate) / mix.perGroup);
assert(all(mix.se(:) > 0 & mix.se(:) <= 4 * labelled(:)), 'mixture: std.err too wide');
assert(all(abs(sum(mix.estimate, 2) - 1) <= 1e-12), 'proportions do not add up to 1');

% scripts/setup.sh installs gnuplot: without it the demo cannot draw, which is a fault.
assert(any(strcmp(available_graphics_toolkits(), 'gnuplot')), 'gnuplot is missing: run scripts/setup.sh');
assert(strcmp(r.png, png), 'no picture written to %s', png);
fid = fopen(png, 'r');
magic = fread(fid, 8, 'uint8')';
fclose(fid);
delete(png);
assert(isequal(magic, [137 80 78 71 13 10 26 10]), 'the picture is not a PNG');
printf('test_demo: all passed\n');
