// The interface kit's clipping shader for dynamic meshes: as the tint shader, with every fragment
// outside _ClipRect dropped. _ClipRect is (xMin, yMin, xMax, yMax) across the view, from -1 to 1,
// as the clip quad projects it. No culling.
Shader "QUI/Clipped Tint" {
Properties {
	_Color ("Tint", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_ClipRect ("Clip Rectangle", Vector) = (-1,-1,1,1)
}
SubShader {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
	Pass {
		Blend SrcAlpha OneMinusSrcAlpha
		Cull Off Lighting Off ZWrite Off ZTest Always
		Program "vp" {
			SubProgram "gles " {
				Bind "vertex" Vertex Bind "color" Color Bind "texcoord" TexCoord0
				"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 vColor;
varying mediump vec2 vUV;
varying highp vec2 vClip;
void main() {
	gl_Position = glstate_matrix_mvp * _glesVertex;
	vClip = gl_Position.xy / gl_Position.w;
	vColor = _glesColor;
	vUV = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform highp vec4 _ClipRect;
varying lowp vec4 vColor;
varying mediump vec2 vUV;
varying highp vec2 vClip;
void main() {
	if (vClip.x < _ClipRect.x || vClip.y < _ClipRect.y || vClip.x > _ClipRect.z || vClip.y > _ClipRect.w)
		discard;
	gl_FragColor = texture2D(_MainTex, vUV) * vColor * _Color;
}
#endif
"
			}
		}
		Program "fp" {
			SubProgram "gles " { SetTexture 0 [_MainTex] 2D "!!GLES" }
		}
	}
}
}
